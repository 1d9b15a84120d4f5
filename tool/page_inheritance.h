// What a page inherits from the nodes above it in the page tree, found once
// per node, and what a page moved out of its tree carries with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "document.h"
#include "page_survey.h"

namespace quorvel {

// A node's value as the copy writes it, repaired; null when it cannot be
// read. A node written in place is cut out of its container.
using NodeValues = std::function<const Object*(uint32_t num, uint32_t gen)>;

class PageInheritance {
 public:
  PageInheritance(Document& doc, const PageTree& tree, NodeValues node_value)
      : doc_(doc), tree_(tree), node_value_(std::move(node_value)) {}

  // The inheritable entries in force at a node, as "/Key value" pairs.
  const std::vector<Token>& inherited_from(uint32_t num, uint32_t gen);
  // A page moved out of its tree, into a rebuilt one or out of the /Kids it
  // was written in, keeps what it inherited from the nodes it hung under:
  // each such entry it lacks is written onto the page itself, except the
  // long ones, which all pages of the node share. Those are returned, as
  // places in inherited_from(node) for the caller to refer to.
  std::vector<size_t> carry_inherited(std::vector<Token>& page, const Token& node);
  // The node above page: its /Parent where that is a node, else the node
  // whose /Kids list it; a Ref of number 0 when there is none.
  Token parent_of(const std::vector<Token>& page, uint32_t num);
  // Whether the node or one above it gives its pages a /MediaBox.
  bool inherits_media_box(std::pair<uint32_t, uint32_t> node);

 private:
  bool is_node(const Token& ref);
  void find_listers();
  const std::vector<Token>& inherited_in_place(uint32_t num);

  Document& doc_;
  const PageTree& tree_;
  NodeValues node_value_;
  std::unordered_map<uint32_t, Token> listers_;                 // by kid: the node listing it
  std::unordered_map<uint32_t, std::vector<Token>> inherited_;  // by node: see inherited_from
  std::vector<std::shared_ptr<const std::string>> kept_alive_;  // texts the tokens of inherited_ point into
  std::unordered_map<uint64_t, bool> known_nodes_;              // by number and generation: whether a node
  std::unordered_set<uint32_t> inheriting_;  // nodes written in place whose entries are being found
};

// Whether a page's value v[value, end) is long enough to be written once as
// an object that pages share rather than on every page.
bool worth_sharing(const std::vector<Token>& v, size_t value, size_t end);

}  // namespace quorvel
