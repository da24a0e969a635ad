#!/usr/bin/env python3
"""Writes url_absolute_cases.h: references resolved against parents by
python's urllib.parse.urljoin (RFC 3986), for Url::Absolute to match.

A case is kept only where RFC 2396, resolved by the small resolver below,
gives the same result, so the table holds no case on which the two RFCs
differ (dot segments in absolute paths, ".." above the root, empty
references). References are written so that Url::Construct accepts them: no
scheme without "//", no empty path, no lone query or fragment; the test
checks that it does. An empty path in a result is written as "/", which is
what Url::Construct gives a URL without a path.

Run it from anywhere; it rewrites the header beside it, and running it again
gives the same file:

    python3 tests/sorrel/network/url_absolute_cases.py
"""

import os
import re
from urllib.parse import urljoin, urlsplit, urlunsplit

PARENTS = [
    "http://a/b/c/d;p?q",
    "http://u:p@h:81/dir/page.html",
    "https://h/dir/sub/",
    "ftp://files.example/pub/x/readme",
]

REFERENCES = [
    # RFC 3986, section 5.4.1, the normal examples without scheme.
    "g", "./g", "g/", "/g", "//g", "g?y", "g#s", "g?y#s", ";x", "g;x", "g;x?y#s",
    ".", "./", "..", "../", "../g", "../..", "../../", "../../g",
    # Section 5.4.2, the abnormal examples.
    "../../../g", "../../../../g", "/./g", "/../g", "g.", ".g", "g..", "..g",
    "./../g", "./g/.", "g/./h", "g/../h", "g;x=1/./y", "g;x=1/../y",
    "g?y/./x", "g?y/../x", "g#s/./x", "g#s/../x",
    # Of our own.
    "images/a.png", "../images/a.png", "c++/x", "a/b/../../c", "/x?y#z",
    "//other/x", "//other:8080", "https://elsewhere/y", "ftp://o/p",
]

# The host of the parent given again: Url::Absolute then takes the parent's
# user information along, which urljoin does not.
SAME_HOST_UNDER_USER = {("http://u:p@h:81/dir/page.html", "//h/x")}

SPLIT = re.compile(r"^(([^:/?#]+):)?(//([^/?#]*))?([^?#]*)(\?([^#]*))?(#(.*))?")


def parts(uri):
    match = SPLIT.match(uri)
    return match.group(2), match.group(4), match.group(5), match.group(7), match.group(9)


def compose(scheme, authority, path, query, fragment):
    text = ""
    if scheme is not None:
        text += scheme + ":"
    if authority is not None:
        text += "//" + authority
    text += path
    if query is not None:
        text += "?" + query
    if fragment is not None:
        text += "#" + fragment
    return text


def remove_dots_2396(buffer):
    """RFC 2396, section 5.2, step 6, a) to d)."""
    segments = buffer.split("/")
    first = 1 if buffer.startswith("/") else 0
    # a) every "./" whose "." is a whole segment.
    segments = [s for i, s in enumerate(segments)
                if not (s == "." and i >= first and i < len(segments) - 1)]
    # b) a final "." segment.
    if len(segments) > first and segments[-1] == ".":
        segments[-1] = ""
    # c) "<segment>/../", leftmost first, until none is left.
    removed = True
    while removed:
        removed = False
        for i in range(first, len(segments) - 2):
            if segments[i] != ".." and segments[i + 1] == "..":
                del segments[i:i + 2]
                removed = True
                break
    # d) a final "<segment>/..".
    if (len(segments) - 2 >= first and segments[-1] == ".."
            and segments[-2] != ".."):
        segments[-2:] = [""]
    return "/".join(segments)


def join_2396(base, reference):
    scheme, authority, path, query, fragment = parts(reference)
    if scheme is not None:
        return reference
    bscheme, bauthority, bpath, _, _ = parts(base)
    if authority is not None:
        return compose(bscheme, authority, path, query, fragment)
    if not path.startswith("/"):
        path = remove_dots_2396(bpath[:bpath.rfind("/") + 1] + path)
    return compose(bscheme, bauthority, path, query, fragment)


def with_root_path(uri):
    split = urlsplit(uri)
    if split.netloc and not split.path:
        return urlunsplit(split._replace(path="/"))
    return uri


def constructible(reference):
    scheme, authority, path, _, _ = parts(reference)
    return (path != "" or authority is not None) and (scheme is None or authority is not None)


def cases():
    for parent in PARENTS:
        for reference in REFERENCES:
            if (parent, reference) in SAME_HOST_UNDER_USER or not constructible(reference):
                continue
            joined = urljoin(parent, reference)
            if joined != join_2396(parent, reference):
                continue
            yield parent, reference, with_root_path(joined)


def quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def main():
    lines = [
        "#pragma once",
        "",
        "// Written by url_absolute_cases.py beside it; edit that and run it again.",
        "// Each row: parent, reference, the reference resolved by urljoin where",
        "// RFC 2396 gives the same.",
        "",
        "namespace Sorrel::Test {",
        "",
        "struct UrlAbsoluteCase {",
        "  const char* Parent;",
        "  const char* Reference;",
        "  const char* Resolved;",
        "};",
        "",
        "inline constexpr UrlAbsoluteCase URL_ABSOLUTE_CASES[] = {",
    ]
    for parent, reference, resolved in cases():
        lines.append("    {%s, %s, %s}," % (quoted(parent), quoted(reference), quoted(resolved)))
    lines += ["};", "", "} // namespace Sorrel::Test", ""]
    target = os.path.join(os.path.dirname(os.path.abspath(__file__)), "url_absolute_cases.h")
    with open(target, "w", encoding="ascii", newline="\n") as header:
        header.write("\n".join(lines))


if __name__ == "__main__":
    main()
