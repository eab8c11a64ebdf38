// The extra fields as the writer puts them, apart from their reading: the
// setup and the uninstaller only read packages and so carry none of this.
#include "package/byte_cursor.h"
#include "package/zip_extra.h"

namespace zipsetup::zip {

void PutZip64Extra(std::string& out, const Zip64Values& values) {
  std::string data;
  ByteWriter put_value(data);
  for (const std::optional<uint64_t>& value :
       {values.unpacked_size, values.packed_size, values.local_header_offset}) {
    if (value) put_value.U64(*value);
  }
  ByteWriter put(out);
  put.U16(kExtraZip64);
  put.U16(static_cast<uint16_t>(data.size()));
  put.Bytes(data);
}

void PutTimestampExtra(std::string& out, int32_t modification_time) {
  ByteWriter put(out);
  put.U16(kExtraTimestamp);
  put.U16(5);
  put.U8(kTimestampHasModification);
  put.U32(static_cast<uint32_t>(modification_time));
}

}  // namespace zipsetup::zip
