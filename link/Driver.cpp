// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/Driver.h"

#include "link/Device.h"
#include "link/Provider.h"

#include <cstring>

LinkHandle DeviceHandle = nullptr;
uint32_t LastStatus = 0;
std::string LastReason;
std::string LastNotice;

namespace {
// A function-local static, created on first use, so every caller reaches an initialised pointer.
// When it is destroyed at exit, the provider and the devices it owns go with it.
std::unique_ptr<LinkProvider>& Provider() {
    static std::unique_ptr<LinkProvider> provider;
    return provider;
}
}  // namespace

void SetLinkProvider(std::unique_ptr<LinkProvider> provider) { Provider() = std::move(provider); }
LinkProvider* CurrentLinkProvider() { return Provider().get(); }

// Lists afresh on every call, so indices 0, 1, 2 asked one after another come from separate
// listings. The serial is cut to 63 bytes and terminated: a 70-byte serial fills the 64-byte
// buffer with its first 63 bytes and a '\0'. LastReason is set only when the list is empty, not
// when the index merely runs past its end.
uint32_t ListSerialNumber(uint32_t index, char* buffer, uint32_t flags) {
    LastReason.clear();
    if (!buffer || flags != LIST_BY_INDEX_SERIAL) return LINK_INVALID_PARAMETER;
    LinkProvider* p = CurrentLinkProvider();
    if (!p) return LINK_DEVICE_NOT_FOUND;
    std::vector<LinkProvider::Entry> all = p->List();
    if (index >= all.size()) {
        if (all.empty()) LastReason = p->Reason();
        return LINK_DEVICE_NOT_FOUND;
    }
    const std::string& s = all[index].serial;
    size_t n = s.size() < SERIAL_NUMBER_SIZE - 1 ? s.size() : SERIAL_NUMBER_SIZE - 1;
    std::memcpy(buffer, s.data(), n);
    buffer[n] = '\0';
    return LINK_OK;
}

uint32_t OpenBySerialNumber(const char* serial, uint32_t flags, LinkHandle* handle) {
    LastReason.clear();
    LastNotice.clear();
    if (!serial || !handle || flags != OPEN_BY_SERIAL_NUMBER) return LINK_INVALID_PARAMETER;
    LinkProvider* p = CurrentLinkProvider();
    if (!p) return LINK_DEVICE_NOT_FOUND;
    // *handle changes only on success. A failed open leaves the caller's handle as it was and
    // LastNotice empty.
    LinkDevice* device = nullptr;
    uint32_t status = p->Open(serial, &device);
    if (status == LINK_OK) {
        *handle = device;
        LastNotice = p->Notice();
    } else
        LastReason = p->Reason();
    return status;
}

uint32_t SetBaudRate(LinkHandle h, uint32_t rate) { return h ? h->SetBaudRate(rate) : LINK_INVALID_HANDLE; }
uint32_t SetDataCharacteristics(LinkHandle h, uint8_t bits, uint8_t stop, uint8_t parity) {
    return h ? h->SetDataCharacteristics(bits, stop, parity) : LINK_INVALID_HANDLE;
}
uint32_t SetTimeouts(LinkHandle h, uint32_t readMs, uint32_t writeMs) {
    return h ? h->SetTimeouts(readMs, writeMs) : LINK_INVALID_HANDLE;
}
uint32_t SetUsbParameters(LinkHandle h, uint32_t inSize, uint32_t outSize) {
    return h ? h->SetUsbParameters(inSize, outSize) : LINK_INVALID_HANDLE;
}
uint32_t PurgeBuffers(LinkHandle h, uint32_t mask) { return h ? h->PurgeBuffers(mask) : LINK_INVALID_HANDLE; }
// *written is zeroed before the handle check, so a caller sees 0 for a failure before the backend
// runs. The dummy lets a backend store its count without checking for null.
uint32_t WriteBytes(LinkHandle h, const void* buffer, uint32_t count, uint32_t* written) {
    if (written) *written = 0;
    if (!h) return LINK_INVALID_HANDLE;
    uint32_t dummy = 0;
    return h->WriteBytes(static_cast<const uint8_t*>(buffer), count, written ? written : &dummy);
}
uint32_t GetStatus(LinkHandle h, uint32_t* rxCount, uint32_t* txCount, uint32_t* events) {
    // On failure every output is forced to 0, so a caller polling with a bad handle or a failing
    // backend sees an empty queue, whatever was left in rx, tx and ev.
    uint32_t rx = 0, tx = 0, ev = 0;
    uint32_t status = h ? h->GetStatus(&rx, &tx, &ev) : LINK_INVALID_HANDLE;
    if (status != LINK_OK) rx = tx = ev = 0;
    if (rxCount) *rxCount = rx;
    if (txCount) *txCount = tx;
    if (events) *events = ev;
    return status;
}
// As in WriteBytes, *read starts at 0 and only the backend can raise it.
uint32_t ReadBytes(LinkHandle h, void* buffer, uint32_t count, uint32_t* read) {
    if (read) *read = 0;
    if (!h) return LINK_INVALID_HANDLE;
    uint32_t dummy = 0;
    return h->ReadBytes(static_cast<uint8_t*>(buffer), count, read ? read : &dummy);
}
uint32_t SetDtr(LinkHandle h) { return h ? h->SetDtr() : LINK_INVALID_HANDLE; }
uint32_t ClearDtr(LinkHandle h) { return h ? h->ClearDtr() : LINK_INVALID_HANDLE; }
uint32_t SetRts(LinkHandle h) { return h ? h->SetRts() : LINK_INVALID_HANDLE; }
uint32_t ClearRts(LinkHandle h) { return h ? h->ClearRts() : LINK_INVALID_HANDLE; }

// A null handle gets the same answers as a backend with no event source: -1, nullptr, no service
// and nothing due.
int LinkEventFd(LinkHandle h) { return h ? h->EventFd() : -1; }
void* LinkEventHandle(LinkHandle h) { return h ? h->EventHandle() : nullptr; }
void LinkService(LinkHandle h) {
    if (h) h->Service();
}
int64_t LinkNextDue(LinkHandle h) { return h ? h->NextDue() : -1; }
