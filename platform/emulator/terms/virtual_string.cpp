#include "terms/virtual_string.h"

#include "terms/extension.h"

TermWord VirtualStringParts::next() {
  while (!cyclic_) {
    if (!pending_) {
      while (!path_.empty() && path_.back().nextField == path_.back().tuple->width()) path_.pop_back();
      if (path_.empty()) return 0;
      pending_ = qx_fieldTerm(path_.back().tuple->fields() + path_.back().nextField++);
    }
    const TermWord part = qx_follow(std::exchange(pending_, 0));
    if (!qx_isTuple(part, atoms::hash)) return part;
    // In a cycle the path repeats for ever, so it meets the tuple at its last power of two again.
    cyclic_ = !path_.empty() && path_[std::bit_floor(path_.size()) - 1].tuple == qx_record(part);
    path_.push_back({qx_record(part), 0});
  }
  return 0;
}

TermWord VirtualStringParts::rest() const {
  std::vector<TermWord> parts;
  for (auto level = path_.rbegin(); level != path_.rend(); ++level) {
    for (uint32_t index = level->nextField; index < level->tuple->width(); ++index) {
      parts.push_back(qx_fieldTerm(level->tuple->fields() + index));
    }
  }
  return qx_makeTuple(atoms::hash, parts);
}

bool qx_appendSimpleText(std::string& text, TermWord word) {
  if (qx_isAtom(word)) {
    if (word != atoms::nil && word != atoms::hash) text += qx_literalPrintName(word);
  } else if (qx_isNumber(word)) {
    text += qx_numberText(word);
  } else if (qx_isExtension(word, ByteStringKind)) {
    text += static_cast<ByteData*>(qx_extension(word))->bytes();
  } else {
    return false;
  }
  return true;
}

ListShape qx_readVirtualString(TermWord term, std::string* text, ZeroCodes zeroCodes) {
  VirtualStringParts parts(term);
  while (const TermWord part = parts.next()) {
    if (qx_isAtom(part) || qx_isNumber(part) || qx_isExtension(part, ByteStringKind)) {
      if (text) qx_appendSimpleText(*text, part);
      continue;
    }
    const ListShape shape =
        qx_checkList(part, zeroCodes == ZeroCodes::Accept ? qx_isCharCode : qx_isNonZeroCharCode);
    if (!shape.isProper()) return shape;
    if (!text) continue;
    for (const TermWord code : ListElements(part)) *text += static_cast<char>(qx_smallIntValue(code));
  }
  return {parts.isCyclic() ? ListShape::Invalid : ListShape::Proper};
}
