// Reads arbitrary bytes as a URL, asks it what the queries ask, then
// normalises it, resolves it against a fixed parent, reads its parameters
// and makes it relative again. Besides
// the sanitizers' findings it stops when a component leaves the text or the
// components fall out of text order, and when a constructed URL has no path.

#include "sorrel/network/url.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using Sorrel::Network::Url;
using Sorrel::System::Path;
using Sorrel::System::Properties;

namespace {

void Check(const Url& url) {
  const char* end = url.Data;
  for (const Path* component : {url.Scheme, url.User, url.Password, url.Hostname, url.Port,
                                url.Pathname, url.Query, url.Fragment}) {
    if (!component->IsActivated())
      continue;
    if (component->Size < 0 || component->Data < end ||
        component->Data + component->Size > url.Data + url.Size)
      std::abort();
    end = component->Data + component->Size;
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > INT_MAX)
    return 0;
  static const Url parent("http://u:p@h:81/a/b/c?q#f");
  Url url;
  if (url.Construct(reinterpret_cast<const char*>(data), static_cast<int>(size)) &&
      url.Pathname->IsEmpty())
    std::abort();
  Check(url);
  url.Hash();
  url.Service();
  url.SchemeOf();
  url.FileName();
  url.SameHost(parent);
  url.Equals(parent, Sorrel::System::COMPARE_CASELESS);
  Url copy(url);
  Check(copy);
  url.Normalise();
  Check(url);
  url.Absolute(parent);
  Check(url);
  Properties properties;
  url.Parameters(properties);
  Check(url);
  url.Relative(parent);
  Check(url);
  return 0;
}
