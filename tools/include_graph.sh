#!/bin/sh
# The include graph of the source tree, over the #include "..." and
# #include <...> lines of every C++ file outside tests/: one line an edge,
# "from -> to  count". A quoted name is looked for beside the file first,
# then, like an angle one, in each include root; a name that resolves to no
# file of the tree is a system header and no edge. The roots are the tree's
# top unless --roots names a file of them, one a line (the build writes its
# own as include_roots.txt); symbolic links are followed, so a root that
# links a folder of the tree resolves to that folder.
#   include_graph.sh [--roots FILE] [DIR]                folders; includes within a folder are no edge
#   include_graph.sh [--roots FILE] --files FOLDER [DIR] the files of one folder, among themselves
#   include_graph.sh [--roots FILE] --check EDGES [DIR]  fails, naming each, on an include along an
#                                                        edge EDGES does not allow, on a name that
#                                                        climbs with "..", on a quoted name that
#                                                        resolves nowhere, and on one found beside
#                                                        the file alone, not as the roots spell it
# EDGES holds lines "FROM TO" of shell patterns: FROM matches the including
# file's folder, TO the included file's folder or its path; # starts a comment.
set -eu
within= edges= roots_file=
while [ $# -gt 0 ]; do
    case $1 in
    --files) within=${2:?--files takes a folder}; shift 2 ;;
    --check) edges=${2:?--check takes a file of allowed edges}; shift 2 ;;
    --roots) roots_file=${2:?--roots takes a file of include roots}; shift 2 ;;
    *) break ;;
    esac
done
# Before the cd, so that relative paths mean what they meant to the caller.
[ -z "$edges" ] || edges=$(realpath -- "$edges")
[ -z "$roots_file" ] || roots_file=$(realpath -- "$roots_file")
CDPATH= cd -- "${1:-$(dirname -- "$0")/..}"
top=$(pwd -P)
if [ -n "$roots_file" ]; then
    roots=$(grep -v '^[[:space:]]*$' "$roots_file" || true)
else
    roots=$top
fi

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    # Files not yet added count too: a new file is checked before its commit.
    files=$(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' | sort -u)
else
    files=$(find . -name build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||')
fi

# The file of the tree a name resolves to, relative to the top; nothing for
# a system header; "?" for a quoted name found nowhere. A name found beside
# the including file that the roots do not resolve to the same file is
# marked with a leading "=": a second spelling of a header that has one.
resolve() {  # including file's folder, " or <, name
    found= beside=
    [ "$2" = '"' ] && [ -f "$1/$3" ] && beside=$(realpath -- "$1/$3")
    while IFS= read -r root; do
        if [ -f "$root/$3" ]; then
            found=$(realpath -- "$root/$3")
            break
        fi
    done <<END
$roots
END
    mark=
    if [ -n "$beside" ]; then
        [ "$beside" = "$found" ] || mark==
        found=$beside
    fi
    case $found in
    "$top"/*) printf '%s%s\n' "$mark" "${found#"$top"/}" ;;
    '') [ "$2" = '<' ] || printf '?\n' ;;
    esac
}

# One line an include: file, line, " or <, name, the resolved file.
includes() {
    for f in $files; do
        case $f in tests/*) continue ;; esac
        dir=$(dirname "$f")
        [ -z "$within" ] || [ "$dir" = "$within" ] || continue
        awk '/^[ \t]*#[ \t]*include[ \t]*["<]/ {
                 sub(/^[ \t]*#[ \t]*include[ \t]*/, "")
                 kind = substr($0, 1, 1)
                 name = substr($0, 2)
                 if (kind == "<") sub(/>.*/, "", name); else sub(/".*/, "", name)
                 print FNR "\t" kind "\t" name
             }' "$f" |
        while IFS='	' read -r line kind name; do
            to=$(resolve "$dir" "$kind" "$name")
            [ -n "$to" ] || [ -n "$edges" ] || continue
            printf '%s\t%s\t%s\t%s\t%s\n' "$f" "$line" "$kind" "$name" "$to"
        done
    done
}

if [ -n "$edges" ]; then
    # The patterns, one pair a line, comments and blank lines dropped.
    allowed=$(sed 's/#.*//' "$edges" | awk 'NF == 2 { print $1 "\t" $2 }')
    allows() {  # from folder, to folder, to file
        while IFS='	' read -r from to; do
            case $1 in $from) ;; *) continue ;; esac
            case $2 in $to) return 0 ;; esac
            case $3 in $to) return 0 ;; esac
        done <<END
$allowed
END
        return 1
    }
    bad=0 count=0
    list=$(mktemp)
    trap 'rm -f "$list"' EXIT
    includes >"$list"
    while IFS='	' read -r f line kind name to; do
        if [ "$kind" = '<' ]; then shown="<$name>"; else shown="\"$name\""; fi
        dir=$(dirname "$f")
        case /$name/ in
        */../*)
            echo "$f:$line: #include $shown climbs with \"..\"" >&2
            bad=$((bad + 1))
            continue
            ;;
        esac
        if [ "$to" = '?' ]; then
            echo "$f:$line: #include $shown is no file of the tree" >&2
            bad=$((bad + 1))
            continue
        fi
        case $to in
        =*)
            to=${to#=}
            echo "$f:$line: #include $shown is found beside it only: spell it \"$to\"" >&2
            bad=$((bad + 1))
            continue
            ;;
        esac
        [ -n "$to" ] || continue
        to_dir=$(dirname "$to")
        [ "$to_dir" != "$dir" ] || continue
        count=$((count + 1))
        if ! allows "$dir" "$to_dir" "$to"; then
            echo "$f:$line: #include $shown: $dir -> $to_dir is no allowed edge" >&2
            bad=$((bad + 1))
        fi
    done <"$list"
    if [ "$bad" -gt 0 ]; then
        echo "include graph: $bad failed (allowed edges: $edges)" >&2
        exit 1
    fi
    echo "include graph: $count includes between folders, every one on an allowed edge"
    exit 0
fi

includes | while IFS='	' read -r f line kind name to; do
    dir=$(dirname "$f")
    to=${to#=}
    if [ -n "$within" ]; then
        [ "$(dirname "$to")" = "$within" ] && printf '%s -> %s\n' "$(basename "$f")" "$(basename "$to")"
    else
        case $to in '?') to="?$name" ;; *) to=$(dirname "$to") ;; esac
        [ "$to" = "$dir" ] || printf '%s -> %s\n' "$dir" "$to"
    fi
done | sort | uniq -c | awk '{ printf "%-22s -> %-22s %d\n", $2, $4, $1 }'
