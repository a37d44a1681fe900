#!/usr/bin/env bash
# Every relative link of README.md and docs/*.md, pictures too, must name a
# file of the tree, and a #fragment a heading of that file (GitHub's anchor:
# lower case, punctuation dropped, blanks as "-"), so that moving a section
# breaks the build rather than the reader's click. Links to other sites are
# not followed.
#   doc_links.sh [DIR]   fails, naming each file:line and link, on a link that leads nowhere
set -euo pipefail
top=${1:-$(CDPATH= cd -- "$(dirname -- "$0")/.." && pwd)}
cd "$top"

anchors() {
    # Headings outside fenced code; an indented block's "#" is not at the start.
    awk '/^```/ { fenced = !fenced; next } !fenced && /^#+ / { sub(/^#+ +/, ""); print }' "$1" |
        while IFS= read -r title; do
            title=${title,,}
            title=${title//[^[:alnum:] _-]/}
            printf '%s\n' "${title// /-}"
        done
}

bad=0
for page in README.md docs/*.md; do
    n=0
    while IFS= read -r line; do
        n=$((n + 1))
        rest=$line
        while [[ $rest =~ \]\(([^\)[:space:]]+)\) ]]; do
            link=${BASH_REMATCH[1]}
            rest=${rest#*"${BASH_REMATCH[0]}"}
            [[ $link =~ ^[a-z]+: ]] && continue
            file=${link%%#*} fragment=
            [[ $link == *#* ]] && fragment=${link#*#}
            target=$page
            [[ -n $file ]] && target=$(dirname "$page")/$file
            if [[ ! -e $target ]]; then
                echo "FAIL: $page:$n: $link: no file $target" >&2
                bad=1
            elif [[ -n $fragment ]] && ! grep -qxF -- "$fragment" <(anchors "$target"); then
                echo "FAIL: $page:$n: $link: no heading #$fragment in $target" >&2
                bad=1
            fi
        done
    done <"$page"
done
exit "$bad"
