#include "common/crc32.h"
#include "common/pickle_format.h"
#include "pickleasm/pickleasm.h"

namespace {

void putNumber(std::string& out, uint32_t value) {
  encodeNumber(value, [&](uint8_t byte) { out += static_cast<char>(byte); });
}

void putBinary(std::string& out, const PickleItem& item) {
  switch (item.kind) {
    case TextItem::Byte:
    case TextItem::Tag:
    case TextItem::Instruction: out += static_cast<char>(item.value); break;
    case TextItem::Number:
    case TextItem::CodeStart:
    case TextItem::LabelUse:
    case TextItem::RefUse:
    case TextItem::RefDefinition: putNumber(out, item.value); break;
    case TextItem::String:
      putNumber(out, item.text.size());
      out += item.text;
      break;
    case TextItem::Comment:
    case TextItem::CodeEnd:
    case TextItem::LabelDefinition: break;
  }
}

void putText(std::string& out, const PickleItem& item) {
  switch (item.kind) {
    case TextItem::Byte:
    case TextItem::Number:
    case TextItem::RefUse:
    case TextItem::RefDefinition: out += formatTextItem(item.kind, std::to_string(item.value)); break;
    default: out += formatTextItem(item.kind, item.text);
  }
}

}  // namespace

std::string writePickleItems(std::span<const PickleItem> items, PickleForm form) {
  const auto put = form == PickleForm::Text ? putText : putBinary;
  std::string out;
  put(out, {TextItem::String, 0, CurrentPickleVersionText});
  for (const PickleItem& item : items) put(out, item);
  if (form == PickleForm::Binary) {
    const PickleMarker marker = pickleMarker(crc32Update(0, out));
    out.insert(0, marker.data(), marker.size());
  }
  return out;
}
