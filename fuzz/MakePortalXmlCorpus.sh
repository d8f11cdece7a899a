#!/usr/bin/env bash
# Writes the seed inputs of FuzzPortalXml: the reply shapes the portal sends and broken forms.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
d="$here/PortalXml"
mkdir -p "$d"
printf '<?xml version="1.0"?>\n<Reply>\n\t<Session>abc-123</Session>\n</Reply>\n' >"$d/session"
printf '<Reply><UserId>01234567-89ab-cdef-0123-456789abcdef</UserId><AuthType>Totp</AuthType></Reply>' >"$d/second-factor"
printf '<Reply><Row><Alias>one</Alias></Row><Row><Alias/></Row><Row><Alias>zw\xc3\xb6lf</Alias></Row></Reply>' >"$d/accounts"
printf '<Error code="-5" server=2 module="3" line="77"/>' >"$d/error"
printf '<Reply><A><A><A></A></A><Session>unterminated' >"$d/nested-open"
printf '<Reply attr="never closed><Session>x</Session></Reply>' >"$d/open-quote"
printf '<\n<!-- c --><?pi?></Reply><Reply/>' >"$d/stray"
