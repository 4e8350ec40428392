// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/ImageFileDialog.h"

#include "session/ImageFileChoice.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>

namespace {

// QFileDialog takes a filter's patterns from the parentheses of its label,
// and the label of the first entry lists its patterns with a comma, which it
// cannot read. So the patterns of the selected entry are put onto the
// dialog's file model directly, each time an entry is chosen. Matching is
// not case-sensitive (the dialog's model filter has no QDir::CaseSensitive).
void ApplyPatterns(QFileDialog& dialog, const QString& label) {
    QFileSystemModel* model = dialog.findChild<QFileSystemModel*>();
    if (!model) return;
    for (const ImageFileFilter& filter : ImageFileFilters()) {
        if (label != QString::fromUtf8(filter.label)) continue;
        QStringList patterns;
        for (const char* pattern : filter.patterns) patterns << QString::fromLatin1(pattern);
        model->setNameFilters(patterns);
        return;
    }
    model->setNameFilters({QStringLiteral("*")});
}

}  // namespace

void ConfigureImageFileDialog(QFileDialog& dialog) {
    // The dialog opens only once the chip's flash has been erased.
    dialog.setWindowTitle(QString::fromUtf8(kImageFileDialogTitle));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::ReadOnly, true);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    QStringList labels;
    for (const ImageFileFilter& filter : ImageFileFilters()) labels << QString::fromUtf8(filter.label);
    dialog.setNameFilters(labels);
    dialog.selectNameFilter(labels.front());
    // filterSelected comes after the dialog has set the label's own patterns.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString& label) { ApplyPatterns(dialog, label); });
    ApplyPatterns(dialog, dialog.selectedNameFilter());
}

bool RunImageFileDialog(QFileDialog& dialog, std::string& path) {
    ApplyPatterns(dialog, dialog.selectedNameFilter());
    const int result = dialog.exec();
    // The dialog is kept for the next write; a completion list still open on
    // its name field would otherwise stay on screen after it closes.
    for (QCompleter* completer : dialog.findChildren<QCompleter*>())
        if (completer->popup()) completer->popup()->hide();
    if (result != QDialog::Accepted) return false;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return false;
    const QByteArray encoded = QFile::encodeName(files.front());
    path.assign(encoded.constData(), static_cast<size_t>(encoded.size()));
    return true;
}
