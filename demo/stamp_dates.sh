#!/bin/sh
# Git keeps no file dates, so a fresh checkout shows every log as new. This
# dates the archive a week back and leaves a few logs of today, the way a
# real archive looks the morning after a session.
set -eu
cd "$(dirname "$0")"
find LOG FORUM DEMO.LST FORUM.LST -type f -exec touch -d '7 days ago' {} +
touch LOG/FCOOK_1 LOG/FCOOK#1 LOG/MAIL/M0615.TXT LOG/NOVEL/EP03.TXT \
  'FORUM/FSPORT/FSPORT_1' 'FORUM/FSPORT/FSPORT%3' 'FORUM/FPC/FPC#3'
