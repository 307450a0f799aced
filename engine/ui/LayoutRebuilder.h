// The layout pass over one layout root: sizes bottom-up then placement top-down, horizontal axis first,
// then vertical. Inactive subtrees and nodes being destroyed take no part; a node without layout
// components ends the descent (groups below it are layout roots of their own).
#pragma once

namespace engine {

class RectTransform;
struct LayoutStats;

class LayoutRebuilder {
  public:
    static void Rebuild(RectTransform& root, LayoutStats& stats);
};

}  // namespace engine
