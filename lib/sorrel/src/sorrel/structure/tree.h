#pragma once

// The root of the tree containers: Abstract::BinaryTree<T, P>, a binary tree
// of heap nodes that each hold one element by value, with parent links, an
// element count and the iteration protocol of sorrel/structure/iterator.h.
//
//   BinaryTree::Node           the node: a Generic::Variable<T> (so Iterands
//                              reach the element through it, TYPE_VARIANT)
//                              with the links of TreeLinks.
//   BinaryTree::NodeIteration  walks the tree in-order, pre-order or
//                              post-order, between optional bounds, on the
//                              parent links alone (no stack).
//
// The plain binary tree places new nodes at random; the ordered trees
// (sorrel/structure/search_tree.h) replace its insertion, and every tree the
// library hands out is one of those.
//
// Iterands the tree hands out on an element refer to its node (TYPE_VARIANT)
// and carry the tree's prototype iteration; moving one gives it a new
// in-order node iteration, so a walk can go on from any element found. An
// Iterand bound to an iteration whose tree is gone is never moved through its
// nodes.
//
// Nodes come from the policy's allocator, one per node, and go back through
// DestroyNode. With the library's own allocator and comparer (the default
// policy), placing and freeing nodes needs nothing of the policy, so a tree
// filled and emptied without handing out an Iterand (as a parse fills a
// document's objects) never makes its Self, prototype and policy; the first
// Iterand it hands out makes them. Releasing the whole tree frees every node
// (elements held by pointer are left alone); destroying it first gives every
// element to Generic::Destroy. Neither recurses: a tree as deep as it is long
// is freed in constant stack.

#include "sorrel/generic/generic.h"
#include "sorrel/generic/variable.h"
#include "sorrel/structure/iterator.h"
#include "sorrel/structure/policy.h"
#include "sorrel/structure/tree_node.h"
#include "sorrel/system/object.h"

#include <cstdlib>
#include <new>

namespace Sorrel::Structure::Abstract {

// The identities of the tree families of one element type: the plain binary
// tree has its own; the search tree, the red-black tree and the sets and maps
// built on them share one, so that each accepts the others' Iterands.
template <typename T> struct TreeIdentities {
  inline static const System::Identity Binary{};
  inline static const System::Identity Search{};
};

template <typename T, typename P = Policy::Default<T>>
class BinaryTree : public Iterable<T>, public System::Disposable, public System::Comparable {
public:
  // The node gives up its subtree (Release, Destroy) as a Disposable does;
  // it keeps those two as virtual operations of its own, without a second
  // table pointer in every node.
  class Node : public Generic::Variable<T>, public TreeLinks<Node> {
  public:
    // The default element, no links, red.
    Node() = default;
    Node(Generic::Variant<T>& variant, int colour) : Generic::Variable<T>(variant.Value()) {
      this->Paint(colour);
    }
    Node(const T& value, int colour) : Generic::Variable<T>(value) { this->Paint(colour); }
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // The element, without a virtual call (what Value() answers).
    T& Element() { return this->Content; }

    // Frees every node below this one (their elements are not given up),
    // then drops its own links; its own element is left as it is.
    virtual void Release() { FreeBelow(false); }
    // The same, giving every element below to Generic::Destroy before its
    // node goes, then this node's own.
    virtual void Destroy() {
      FreeBelow(true);
      Generic::Destroy(this->Value());
    }

  private:
    // Children before their parents, without recursion; each subtree is cut
    // off first so that the walk ends at its top. The storage came from the
    // library's own Allocator (Storage<T>), the only one a node can free
    // without its tree.
    void FreeBelow(bool destroy) {
      for (Node* child : {this->Child(-1), this->Child(1)}) {
        if (!child)
          continue;
        child->Parent = nullptr;
        TreeNodes<Node>::FreeAll(child, [destroy](Node* node) {
          if (destroy)
            Generic::Destroy(node->Value());
          node->~Node();
          Policy::Allocator<T>::Deallocate(node);
        });
      }
      this->Parent = this->Left = this->Right = nullptr;
    }
  };

  using Nodes = TreeNodes<Node>;

  class NodeIteration : public Structure::Iteration<T> {
  public:
    // A walk over `tree` in the given order (a Walk), without bounds.
    NodeIteration(BinaryTree* tree, int mode) : Structure::Iteration<T>(tree), Mode(mode) {}

    // Places the Iterand on From, else on the first node of the walk;
    // direction forward. With the tree gone the Iterand is left empty.
    void Forward(Iterand<T>& iterand) override {
      iterand.SetDirection(1);
      BinaryTree* tree = Tree();
      Place(iterand, !tree ? nullptr : (From ? From : Nodes::First(tree->Root, Mode)));
    }

    // Places the Iterand on To, else on the last node; direction reverse.
    void Reverse(Iterand<T>& iterand) override {
      iterand.SetDirection(-1);
      BinaryTree* tree = Tree();
      Place(iterand, !tree ? nullptr : (To ? To : Nodes::Last(tree->Root, Mode)));
    }

    // Moves the Iterand `steps` nodes in its direction. Moving forward stops
    // at To (one more step ends the walk), moving back at From. An Iterand on
    // no node stays where it is; with the tree gone it is left empty, flagged
    // ITERAND_GONE, and no node is touched.
    void Move(Iterand<T>& iterand, int steps) override {
      if (!Tree()) {
        iterand = Iterand<T>();
        iterand.Flags.Assign(iterand.Flags | ITERAND_GONE);
        return;
      }
      Node* node = static_cast<Node*>(iterand.Holder());
      if (!node)
        return;
      // Wide enough for INT_MIN steps taken in reverse.
      long long remaining = static_cast<long long>(steps) * iterand.Direction();
      if (remaining > 0) {
        if (node == To)
          node = nullptr;
        while (node && node != To && remaining-- > 0)
          node = Nodes::Successor(node, Mode);
      } else if (remaining < 0) {
        if (node == From)
          node = nullptr;
        while (node && node != From && remaining++ < 0)
          node = Nodes::Predecessor(node, Mode);
      }
      Place(iterand, node);
    }

    // The first and last node of the walk, or null for no bound.
    Node* From = nullptr;
    Node* To = nullptr;
    int Mode;

  private:
    BinaryTree* Tree() const { return static_cast<BinaryTree*>(this->Source.Value()); }

    static void Place(Iterand<T>& iterand, Node* node) {
      if (node)
        iterand.Assign(static_cast<Generic::Variant<T>*>(node));
      else
        iterand = Iterand<T>();
    }
  };

  // An empty tree comparing its elements in `mode`; it holds nothing on the
  // heap until it needs to (Iterable::Open).
  explicit BinaryTree(int mode = System::COMPARE_CASELESS)
      : Iterable<T>(&MakePolicy, 0, System::COMPARE_CASELESS, DISPOSE_RELEASE, 0) {
    SetMode(mode);
  }
  // A copy of other's nodes, shape and colours, and its mode.
  BinaryTree(const BinaryTree& other) : BinaryTree(other.Mode()) { Copy(other); }
  // Takes other's nodes and mode over; other is left empty.
  BinaryTree(BinaryTree&& other) : BinaryTree(other.Mode()) { Take(other); }
  // The tree-level copy: this tree's elements are released, then it becomes
  // a copy of other's (mode included).
  BinaryTree& operator=(const BinaryTree& other) {
    Copy(other);
    return *this;
  }
  BinaryTree& operator=(BinaryTree&& other) {
    if (this != &other) {
      Release();
      SetMode(other.Mode());
      Take(other);
    }
    return *this;
  }
  // Frees every node; elements held by pointer are left alone.
  ~BinaryTree() override { FreeNodes(false); }

  const System::Identity& Identify() const override { return TreeIdentities<T>::Binary; }

  // An Iterand that owns a new in-order node iteration and stands on no node.
  Iterand<T> Iterate() override { return Iterand<T>(new NodeIteration(this, WALK_INORDER)); }

  // A sub-range by in-order position (from 0): an Iterand owning a new
  // in-order iteration bounded to the elements at `from` and `to`, standing
  // on the one at `to`. When from is not less than to, or the tree has fewer
  // than to + 1 elements, it stands on no element; bounds past the end stay
  // unset (Forward then walks to the end).
  Iterand<T> Range(int from, int to) override {
    auto* iteration = new NodeIteration(this, WALK_INORDER);
    Iterand<T> range(iteration);
    if (from >= to)
      return range;
    range.SetDirection(1);
    int position = 0;
    for (Node* node = Nodes::First(Root, WALK_INORDER); node;
         node = Nodes::Successor(node, WALK_INORDER), ++position) {
      if (position == from)
        iteration->From = node;
      if (position == to) {
        iteration->To = node;
        range.Assign(static_cast<Generic::Variant<T>*>(node));
        break;
      }
    }
    return range;
  }

  using Iterable<T>::Compare;
  // The two Iterands' elements in the tree's mode.
  virtual int Compare(Iterand<T>& left, Iterand<T>& right) {
    return Compare(left, right, System::COMPARE_DEFAULT);
  }

  // An Iterand's removed node goes back to the tree: Dispose with the
  // policy's own kind, Release and Destroy with theirs, then the node is
  // freed. Only for a node this tree let go of: not linked here, the Iterand
  // bound to one of this tree's iterations and carrying no pending disposal
  // of its own. Anything else is left alone.
  void Dispose(Iterand<T>& iterand) override {
    if (Node* node = Unlinked(iterand)) {
      iterand.Union.Variant = nullptr;
      DisposeNode(node);
    }
  }
  void Release(Iterand<T>& iterand) override {
    if (Node* node = Unlinked(iterand)) {
      iterand.Union.Variant = nullptr;
      Generic::Release(node->Value());
      DestroyNode(node);
    }
  }
  void Destroy(Iterand<T>& iterand) override {
    if (Node* node = Unlinked(iterand)) {
      iterand.Union.Variant = nullptr;
      Generic::Destroy(node->Value());
      DestroyNode(node);
    }
  }

  // Frees every node: the tree is empty after. Elements held by pointer are
  // left alone.
  void Release() override { FreeNodes(false); }
  // Gives every element to Generic::Destroy (deleting what a pointer element
  // points to), then frees every node.
  void Destroy() override { FreeNodes(true); }

  // The policy's storage; with the library's own allocator without making
  // the policy.
  void* Allocate(int size) override {
    if constexpr (Policy::OwnAllocator<T, P>)
      return Policy::Allocator<T>::Allocate(size);
    else
      return Iterable<T>::Allocate(size);
  }
  void Deallocate(void* storage) override {
    if constexpr (Policy::OwnAllocator<T, P>)
      Policy::Allocator<T>::Deallocate(storage);
    else
      Iterable<T>::Deallocate(storage);
  }

  // A new unlinked red node holding a copy of the variant's element, of the
  // value, or the default element; null when no storage could be had.
  virtual Node* CreateNode(Generic::Variant<T>& variant) {
    void* storage = this->Allocate(sizeof(Node));
    return storage ? new (storage) Node(variant, COLOUR_RED) : nullptr;
  }
  virtual Node* CreateNode(const T& value) {
    void* storage = this->Allocate(sizeof(Node));
    return storage ? new (storage) Node(value, COLOUR_RED) : nullptr;
  }
  virtual Node* CreateNode() {
    void* storage = this->Allocate(sizeof(Node));
    return storage ? new (storage) Node() : nullptr;
  }

  // Destroys the node (and the element object it holds inline) and returns
  // its storage. It does not unlink it.
  virtual void DestroyNode(Node* node) {
    node->~Node();
    this->Deallocate(node);
  }

  // The two nodes' elements in the tree's mode.
  virtual int CompareNodes(Node* left, Node* right) {
    return Compare(left->Value(), right->Value(), System::COMPARE_DEFAULT);
  }

  // The policy's disposal of the node's element (for trees: release), then
  // DestroyNode.
  virtual void DisposeNode(Node* node) {
    this->Rules().DisposePart->Dispose(node->Value());
    DestroyNode(node);
  }

  // Inserts the Iterand's element: its node is taken over when it is a fresh
  // or removed node of a tree of this family, else a new node holds a copy.
  // The plain tree walks down from the root choosing sides at random and
  // attaches the node at the first missing child; `unique` is ignored. The
  // result stands on the new element; an Iterand without an element gives an
  // empty one.
  virtual Iterand<T> InsertNode(Iterand<T> iterand, [[maybe_unused]] bool unique) {
    if (!HasElement(iterand))
      return Iterand<T>();
    Node* node = Adopt(iterand);
    if (!node)
      return Iterand<T>();
    Node* parent = nullptr;
    int side = 0;
    for (Node* at = Root; at; at = at->Child(side)) {
      parent = at;
      side = std::rand() > 0 ? -1 : 1;
    }
    Nodes::Attach(Root, parent, side, node);
    ++Count;
    return At(node);
  }

  // A new node holding a copy of `value`, inserted by InsertNode.
  virtual Iterand<T> Insert(const T& value, bool unique) {
    Node* node = CreateNode(value);
    if (!node)
      return Iterand<T>();
    return InsertNode(Fresh(node), unique);
  }

  // The comparison mode the tree was made with (or copied from another).
  int Mode() const { return this->Option(Iterable<T>::PART_COMPARE); }

  // The root node, null when the tree is empty.
  Node* Root = nullptr;
  // The number of elements.
  int Count = 0;

protected:
  // An Iterand on the node (none for null), bound to the prototype, which
  // is made first when the tree has none yet.
  Iterand<T> At(Node* node, int flags = 0) {
    if (!node)
      return Iterand<T>();
    return Iterand<T>(this->Iteration(), node, flags);
  }
  // An Iterand that hands a fresh node to InsertNode (ITERAND_DETACH).
  Iterand<T> Fresh(Node* node) { return Iterand<T>(this->Iteration(), node, ITERAND_DETACH); }

  // The Iterand's holder when it is a node of this tree's class: Access lets
  // through Iterands of every tree of the family, whatever their policy, and
  // of containers of other kinds flagged ITERAND_ACCESS.
  static Node* NodeOf(const Iterand<T>& iterand) { return HolderAs<Node>(iterand.Holder()); }

  // Whether the Iterand refers to an element it can hand out.
  static bool HasElement(const Iterand<T>& iterand) {
    return (iterand.Type == TYPE_KIND || iterand.Type == TYPE_VARIANT) && iterand.Pointer();
  }

  // The Iterand's node when it is linked in this very tree (its parent links
  // climb to Root); null for a node removed since, or one of another tree.
  Node* Member(const Iterand<T>& iterand) const {
    Node* node = NodeOf(iterand);
    if (!node || !this->Owns(iterand))
      return nullptr;
    return Nodes::Contains(Root, node) ? node : nullptr;
  }

  // Takes the Iterand's node over when it is linked nowhere and may be
  // detached: a fresh node (ITERAND_DETACH) or a removed one whose Iterand
  // still owns it, of a tree of this family. Its Iterand then disposes of
  // nothing. Null otherwise.
  Node* TakeOver(Iterand<T>& iterand) {
    Node* node = NodeOf(iterand);
    if (!node || !this->Owns(iterand) || !Loose(node))
      return nullptr;
    return this->Detach(iterand) ? node : nullptr;
  }

  // The Iterand's node taken over, or a new node holding a copy of its
  // element (null when none could be made).
  Node* Adopt(Iterand<T>& iterand) {
    if (Node* node = TakeOver(iterand))
      return node;
    return CreateNode(iterand.Reference());
  }

  // A node with no links that is not this tree's root.
  bool Loose(const Node* node) const {
    return !node->Parent && !node->Left && !node->Right && node != Root;
  }

  void SetMode(int mode) { this->SetOption(Iterable<T>::PART_COMPARE, mode); }

  // The comparisons of one operation in `mode` (COMPARE_DEFAULT: the tree's).
  Policy::Comparison<T, P> Comparing(int mode = System::COMPARE_DEFAULT) {
    if constexpr (Policy::OwnComparer<T, P>)
      return {Mode(), mode};
    else
      return {this->Rules(), mode};
  }

  // Becomes a copy of other: its mode, then its nodes with their shape and
  // colours (this tree's own elements are released first).
  void Copy(const BinaryTree& other) {
    if (this == &other)
      return;
    Release();
    SetMode(other.Mode());
    Root = Nodes::Copy(
        other.Root, [this](Node* source) { return CreateNode(*source); },
        [this](Node* node) { DestroyNode(node); });
    Count = Root ? other.Count : 0;
  }

private:
  static Policy::Base<T>* MakePolicy(int order, int compare, int dispose, int allocate) {
    return new P(order, compare, dispose, allocate);
  }

  // Moves other's nodes here; this tree is empty.
  void Take(BinaryTree& other) {
    Root = other.Root;
    Count = other.Count;
    other.Root = nullptr;
    other.Count = 0;
  }

  void FreeNodes(bool destroy) {
    Nodes::FreeAll(Root, [this, destroy](Node* node) {
      if (destroy)
        Generic::Destroy(node->Value());
      DestroyNode(node);
    });
    Root = nullptr;
    Count = 0;
  }

  // The Iterand's node when the tree may give it back: see Dispose.
  Node* Unlinked(const Iterand<T>& iterand) const {
    Node* node = NodeOf(iterand);
    if (!node || iterand.Proxy || !iterand.Iteration || iterand.Iteration.Value()->Source.Value() != this)
      return nullptr;
    return Loose(node) ? node : nullptr;
  }
};

} // namespace Sorrel::Structure::Abstract
