#pragma once
// Writing one pointer into a vtable slot, an import address table entry or a
// data pointer of the host, whatever the page's protection. Permanent: there
// is no restore; callers that need the old value read it first.
namespace tamrisk {

#if defined(_WIN32)
// One aligned 8-byte store, so concurrent callers through the slot see either
// the old or the new target. False, with the slot unchanged, when its page
// cannot be made writable.
bool WriteSlot(void* slot, const void* value);
#endif

}  // namespace tamrisk
