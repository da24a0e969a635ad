/*
 * Merges the parameters of a request's form-encoded body and of its target's query into one
 * property set, using the URL parser for both.
 */
#include "sorrel/network/http/http_form.h"

#include "sorrel/network/http/http_request.h"
#include "sorrel/network/url.h"

namespace Sorrel::Network {

using System::Properties;
using System::String;

namespace {

// The parameters of the URL's query, added to the properties; whether it
// had any.
bool AddParameters(const String& text, Properties& properties) {
  Url url(text);
  Properties found;
  url.Parameters(found);
  bool any = false;
  for (auto entry = found.Entries.Forward(); entry; entry.Next()) {
    // Assigning by name overwrites an entry already there, so body "x=1" followed by query "x=2"
    // leaves "2".
    properties[entry.Reference().Key.Value()] = entry.Reference().Value.Value();
    any = true;
  }
  return any;
}

} // namespace

void HttpForm::Construct(const HttpRequest& request) {
  Flags = 0;
  Parameters.Entries.Release();
  const HttpHeader& type = *request.ContentType;
  if (type.IsActivated() && type.Is("application/x-www-form-urlencoded")) {
    Flags |= UrlEncoded;
    String body(*request.Body);
    body.Trim(" \t\n\r");
    AddParameters("http://localhost/?" + body, Parameters);
  } else if (type.IsActivated() && type.Is("multipart/form-data")) {
    Flags |= Multipart;
  }
  if (AddParameters(String(*request.Uri), Parameters))
    Flags |= Query;
}

} // namespace Sorrel::Network
