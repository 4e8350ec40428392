// SPDX-License-Identifier: GPL-2.0-or-later
// The production database in a build without SQLite and libpq (the Windows
// build): every use is refused with the reason.
#include "production/OpenStore.h"
#include "production/ProductionRun.h"

bool DatabaseBuilt() { return false; }

std::unique_ptr<ProductionStore> OpenStore(const StorePlace&, std::string* error) {
    *error = "this build has no production database (it was built without SQLite and libpq)";
    return nullptr;
}

std::unique_ptr<ProductionRun> OpenProductionRun(const ProductionSetup&, std::vector<std::string>*,
                                                 std::string* error) {
    OpenStore(StorePlace{}, error);
    return nullptr;
}
