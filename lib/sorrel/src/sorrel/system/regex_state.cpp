#include "sorrel/system/regex_state.h"

namespace Sorrel::System {

void RegexState::Begin(int position, int highest) {
  Backtrack.Clear();
  Captures.Clear();
  CaptureIndex.Clear();
  CaptureIndex.GrowTo(highest, -1);
  Recursions.Clear();
  Depth = 0;
  Position = position;
  OpenCapture(0);
}

void RegexState::OpenCapture(int group) {
  Captures.Append(RegexCapture{group, Position, -1, 0, CaptureIndex[group]});
  CaptureIndex[group] = Captures.Size() - 1;
}

void RegexState::CutCaptures(int height) {
  while (Captures.Size() > height) {
    const RegexCapture removed = Captures.Pop();
    CaptureIndex[removed.Group] = removed.Previous;
  }
}

bool RegexState::IsReentry(const RegexNode* target, int group) const {
  // Positions move one way along the calls, lookbehind inside lookahead
  // apart, so the innermost activation is the one that can stand at the
  // position; the depth limit ends what this test misses.
  for (int index = Recursions.Size() - 1; index >= 0; --index)
    if (Recursions[index].Target == target)
      return Recursions[index].Entered == Position;
  const int capture = CaptureOf(group);
  return capture >= 0 && Captures[capture].Left == -1 && Captures[capture].Entered == Position;
}

} // namespace Sorrel::System
