# The demo's editor: the logs stay in Shift-JIS, vi reads and writes them so.
exec vi --cmd 'set fileencodings=cp932' "$@"
