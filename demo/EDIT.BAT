# The demo's editor: your $EDITOR, else vi. The logs stay in Shift-JIS: vim
# is told to read and write them so, another editor gets them as they are.
editor=${EDITOR:-vi}
case $(basename "$editor") in
vi | vim | vim.basic | vim.tiny | gvim | view)
  exec "$editor" --cmd 'set fileencodings=cp932' "$@"
  ;;
esac
exec "$editor" "$@"
