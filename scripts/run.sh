#!/usr/bin/env bash
# Installs what is missing, builds Tessary and starts it under Wine.
# Given picture paths (and tessary-batch's options), runs the console tool tessary-batch on them instead of
# opening the window: no display is needed then. Pictures too many for a Windows command line are handed over
# in a list file.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
tessary_install
tessary_locale
tessary_build Tessary tessary-batch  # the two programs only, not the tests

# Windows (and Wine, which says "command line too long (32767)" and starts nothing) takes a command line of at
# most 32,766 characters: program and arguments, each with a space and quotes where needed.
TESSARY_COMMAND_LINE_LIMIT=32766

if [ $# -gt 0 ]; then
  list=""
  trap 'rm -f "$list"; tessary_cleanup' EXIT
  tessary_wine
  # Unix paths become Wine paths (Z:\...): every argument naming something that exists, the folder of a
  # wildcard (a pattern quoted against the shell, "photos/*.jpg"), and the folders of --out and --list, which
  # need not exist yet. One winepath for them all: it starts Wine, and thousands of pictures would take minutes.
  args=() convert=() befores=() afters=() picture=()
  value_next="" options_end=0
  for a in "$@"; do
    kind=picture
    if [ -n "$value_next" ]; then
      kind=$value_next
      value_next=""
    elif [ "$options_end" = 0 ]; then
      case "$a" in
        --) kind=option; options_end=1 ;;
        --out|--list) kind=option; value_next=path ;;
        --fit|--format) kind=option; value_next=option ;;
        --out=*|--list=*) kind=prefixed ;;
        -?*) kind=option ;;
      esac
    fi
    args+=("$a")
    if [ "$kind" = picture ]; then picture+=(1); else picture+=(0); fi
    # The Unix path to convert, and what stays before and after its Wine form.
    path="" before="" after=""
    if [ "$kind" = path ] || { [ "$kind" = picture ] && [ -e "$a" ]; }; then
      path=$a
    elif [ "$kind" = prefixed ]; then
      path=${a#*=} before="${a%%=*}="
    elif [ "$kind" = picture ] && [[ "$a" == *[*?]* ]] && [[ "$a" == */* ]] && [ -d "${a%/*}" ]; then
      path=${a%/*} after="\\${a##*/}"  # the wildcard's folder, then its pattern
    fi
    [ "$path" = - ] && path=""
    convert+=("$path")
    befores+=("$before")
    afters+=("$after")
  done
  pending=()
  for i in "${!args[@]}"; do
    if [ -n "${convert[$i]}" ]; then
      p=${convert[$i]}
      [[ "$p" == -* ]] && p="./$p"  # not an option of winepath's
      pending+=("$p")
    fi
  done
  if [ ${#pending[@]} -gt 0 ]; then
    mapfile -t converted < <(printf '%s\n' "${pending[@]}" | xargs -d '\n' winepath -w 2>/dev/null)
    if [ ${#converted[@]} -eq ${#pending[@]} ]; then
      k=0
      for i in "${!args[@]}"; do
        [ -n "${convert[$i]}" ] || continue
        args[$i]="${befores[$i]}${converted[$k]}${afters[$i]}"
        k=$((k + 1))
      done
    fi
  fi
  # Too long for one command line: the pictures go into a list file (UTF-8, CRLF), the options stay.
  program=$(winepath -w "$TESSARY_BUILD/tessary-batch.exe")
  length=$(LC_ALL=C; n=$((${#program} + 3 + 9)); for a in "${args[@]}"; do n=$((n + ${#a} + 3)); done; echo $n)
  if [ "$length" -gt "$TESSARY_COMMAND_LINE_LIMIT" ]; then
    list=$(mktemp "${TMPDIR:-/tmp}/tessary-list.XXXXXX")
    kept=()
    for i in "${!args[@]}"; do
      if [ "${picture[$i]}" = 1 ]; then
        printf '%s\r\n' "${args[$i]}" >>"$list"
      elif [ "${args[$i]}" != -- ]; then
        kept+=("${args[$i]}")
      fi
    done
    log "$length characters do not fit on a Windows command line: the pictures go to tessary-batch in a list file"
    args=("${kept[@]}" --list "$(winepath -w "$list")")
  fi
  # The lines arrive at a Debian terminal or file, which reads UTF-8, not a Windows code page.
  status=0
  wine "$TESSARY_BUILD/tessary-batch.exe" --utf8 "${args[@]}" || status=$?
  exit "$status"
fi

tessary_display
trap tessary_cleanup EXIT
tessary_wine
if [ -n "${TESSARY_XVFB_PID:-}" ]; then
  log "this machine has no display: Tessary runs on the virtual display $DISPLAY (a screenshot: DISPLAY=$DISPLAY import-im6.q16 -window root shot.png)"
fi
wine "$TESSARY_BUILD/Tessary.exe" "$@"
