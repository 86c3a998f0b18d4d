# Sourced by scripts/setup: source packages of the machine's Debian archive.
# Needs sudo_cmd.

# Source packages come from the machine's own Debian archive entries: each
# deb entry of Debian's archive gets a deb-src twin (same URIs, suites,
# components and keyring) in a file of ours, unless the machine already
# has deb-src entries for Debian.
deb_src_file=/etc/apt/sources.list.d/vorlan-deb-src
debian_index_entries() {
  # "TYPE FILE:ENTRY" for every Debian index; ENTRY is the line of a
  # one-line list or the stanza of a deb822 file.
  apt-get indextargets --format '$(ORIGIN) $(TARGET_OF) $(SOURCESENTRY)' |
    awk '$1 == "Debian" { print $2, $3 }' | sort -u
}
deb822_stanza() {
  # Stanza $2 of file $1, counting only stanzas with a field in them.
  awk -v want="$2" 'BEGIN { RS = ""; FS = "\n" }
    { for (i = 1; i <= NF; i++) if ($i !~ /^[[:space:]]*#/) { if (++n == want) print; next } }' "$1"
}
put_root_file() {
  # Writes $2 to $1 (removing $1 when $2 is empty); true when $1 changed.
  if [ -z "$2" ]; then
    [ -e "$1" ] || return 1
    "${sudo_cmd[@]}" rm -f "$1"
  else
    [ "$(cat "$1" 2>/dev/null)" != "$2" ] || return 1
    printf '%s\n' "$2" | "${sudo_cmd[@]}" tee "$1" >/dev/null
  fi
}
ensure_debian_sources() {
  local entries
  entries=$(debian_index_entries)
  if [ -z "$entries" ]; then
    # No index lists yet (a fresh image): the origins are only known after
    # apt has fetched the release files.
    "${sudo_cmd[@]}" apt-get update -q >/dev/null
    entries=$(debian_index_entries)
  fi
  if awk -v ours="$deb_src_file." '$1 == "deb-src" && index($2, ours) != 1 { found = 1 }
      END { exit !found }' <<<"$entries"; then
    return
  fi
  local header="# deb-src twins of the Debian entries, written by vorlan's scripts/setup."
  local stanzas="" lines="" type entry file index
  while read -r type entry; do
    [ "$type" = deb ] || continue
    file=${entry%:*}
    index=${entry##*:}
    case $file in
      *.sources)
        stanzas+=${stanzas:+$'\n\n'}$(deb822_stanza "$file" "$index" |
          sed 's/^Types:.*/Types: deb-src/') ;;
      *)
        lines+=${lines:+$'\n'}$(sed -n "${index}s/^[[:space:]]*deb[[:space:]]/deb-src /p" "$file") ;;
    esac
  done <<<"$entries"
  local changed=false
  put_root_file "$deb_src_file.sources" "${stanzas:+$header$'\n'$stanzas}" && changed=true
  put_root_file "$deb_src_file.list" "${lines:+$header$'\n'$lines}" && changed=true
  if $changed; then
    "${sudo_cmd[@]}" apt-get update -q >/dev/null
  fi
}
