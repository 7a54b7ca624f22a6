#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "common/instructions.h"
#include "common/pickle_format.h"
#include "pickleasm/pickleasm.h"
#include "pickleasm/scanner.h"

namespace {

// One open code block. Blocks nest when a term in the code is a procedure. Positions count words.
struct CodeScope {
  struct LabelUse {
    size_t item;
    uint32_t instructionStart;
  };

  size_t startItem;
  uint32_t position = 0;
  uint32_t instructionStart = 0;
  std::unordered_map<std::string, uint32_t> labels{};
  std::vector<size_t> labelDefinitions{};
  std::vector<LabelUse> labelUses{};
};

class PickleReader {
 public:
  explicit PickleReader(std::string_view text) : in_(text) {}

  std::vector<PickleItem> read() && {
    readVersion();
    while (const std::optional<char> letter = in_.itemLetter()) items_.push_back(readItem(TextItem{*letter}));
    if (!scopes_.empty()) in_.asmError("end-of-file in code block");
    std::erase_if(
        items_, [](const PickleItem& item) { return item.kind == TextItem::LabelDefinition && !item.value; });
    return std::move(items_);
  }

 private:
  // Version 1#0 is refused as well: its sites carry a port, which a file labelled 1#5 must not have.
  void readVersion() {
    in_.itemLetter();
    const std::string text = in_.string();
    const std::optional<PickleVersion> version = parsePickleVersion(text.c_str());
    if (!version || version->major != CurrentPickleVersion.major || version->minor < 1 ||
        version->minor > CurrentPickleVersion.minor) {
      in_.asmError("Version too new. Got: '" + text + "', expected: '" + CurrentPickleVersionText + "'.\n");
    }
  }

  PickleItem readItem(TextItem kind) {
    switch (kind) {
      case TextItem::Comment: return {kind, 0, in_.restOfLine()};
      case TextItem::Byte: return {kind, static_cast<uint8_t>(in_.number())};
      case TextItem::Number: return {kind, in_.number()};
      case TextItem::String: return {kind, 0, in_.string()};
      case TextItem::Tag: return tag(in_.string());
      case TextItem::Instruction: return instruction(in_.string());
      case TextItem::CodeStart: scopes_.push_back({items_.size()}); return {kind};
      case TextItem::CodeEnd: closeCodeBlock(); return {kind};
      case TextItem::LabelUse: return useLabel(in_.string());
      case TextItem::LabelDefinition: return defineLabel(in_.string());
      case TextItem::RefUse: return {kind, sharedNode(in_.string())};
      case TextItem::RefDefinition: return {kind, sharedNodes_[in_.string()] = sharedNodeCount_++};
    }
    in_.asmError(std::string("unknown tag: '") + static_cast<char>(kind) + "'\n");
  }

  PickleItem tag(std::string name) {
    const std::optional<MarshalTag> tag = marshalTagByName(name);
    if (!tag) in_.asmError("unknown node tag: '" + name + "'");
    return {TextItem::Tag, static_cast<uint32_t>(*tag), std::move(name)};
  }

  PickleItem instruction(std::string name) {
    const Opcode opcode = opcodeByName(name);
    if (opcode == Opcode::QXERROR) in_.asmError("unknown instruction: '" + name + "'");
    if (!scopes_.empty()) {
      CodeScope& scope = scopes_.back();
      scope.instructionStart = std::exchange(scope.position, scope.position + instructionSize(opcode));
    }
    return {TextItem::Instruction, static_cast<uint32_t>(opcode), std::move(name)};
  }

  uint32_t sharedNode(const std::string& name) {
    const auto node = sharedNodes_.find(name);
    if (node == sharedNodes_.end()) in_.asmError("undefined shared node: '" + name + "'");
    return node->second;
  }

  CodeScope& scope(const char* what) {
    if (scopes_.empty()) in_.asmError(std::string(what) + " outside code block");
    return scopes_.back();
  }

  PickleItem useLabel(std::string name) {
    CodeScope& block = scope("label");
    block.labelUses.push_back({items_.size(), block.instructionStart});
    return {TextItem::LabelUse, 0, std::move(name)};
  }

  PickleItem defineLabel(std::string name) {
    CodeScope& block = scope("label");
    block.labels[name] = block.position;
    block.labelDefinitions.push_back(items_.size());
    return {TextItem::LabelDefinition, 0, std::move(name)};
  }

  // The last instruction is the end mark, which the size leaves out. A label definition's value becomes
  // whether anything uses the label.
  void closeCodeBlock() {
    const CodeScope& block = scope("end of code");
    items_[block.startItem].value = block.instructionStart * sizeof(uint32_t);
    std::unordered_set<std::string_view> used;
    for (const CodeScope::LabelUse& use : block.labelUses) {
      PickleItem& item = items_[use.item];
      const auto label = block.labels.find(item.text);
      if (label == block.labels.end()) in_.asmError("undefined label: '" + item.text + "'");
      item.value = label->second - use.instructionStart;
      used.insert(item.text);
    }
    for (const size_t item : block.labelDefinitions) items_[item].value = used.contains(items_[item].text);
    scopes_.pop_back();
  }

  PickleScanner in_;
  std::vector<PickleItem> items_;
  std::vector<CodeScope> scopes_;
  std::unordered_map<std::string, uint32_t> sharedNodes_;
  uint32_t sharedNodeCount_ = 0;
};

}  // namespace

std::vector<PickleItem> readPickleText(std::string_view text) { return PickleReader(text).read(); }
