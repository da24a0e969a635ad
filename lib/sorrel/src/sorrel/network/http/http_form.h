#pragma once

// HttpForm: the parameters of a request, read from the query of its target
// and from a form-encoded body.
//
//   HttpForm form;
//   form.Construct(request);        // "POST /form?x=1", body "y=2"
//   form.Parameters["x"], form.Parameters["y"], form.Flags == 5

#include "sorrel/system/properties.h"

#include <cstdint>

namespace Sorrel::Network {

class HttpRequest;

class HttpForm {
public:
  // Flags bits: the target's query gave parameters; the body is
  // "multipart/form-data" (not read); the body is
  // "application/x-www-form-urlencoded" (read).
  static constexpr std::uint8_t Query = 1;
  static constexpr std::uint8_t Multipart = 2;
  static constexpr std::uint8_t UrlEncoded = 4;

  std::uint8_t Flags = 0;
  // Name to URL-decoded value; a later parameter replaces an earlier one of
  // the same name, and the query's come after the body's.
  System::Properties Parameters;

  // Empties the form, then reads the request: a body whose "Content-Type"
  // is exactly "application/x-www-form-urlencoded" (blanks, tabs, CR and LF
  // cut from its ends) as a query, then the query of the request's target.
  // A body or query that is no valid query gives no parameters.
  void Construct(const HttpRequest& request);
};

} // namespace Sorrel::Network
