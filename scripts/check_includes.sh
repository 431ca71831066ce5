#!/usr/bin/env bash
# Checks that every engine file includes only its own folder and the folders
# that the table in CONTRIBUTING.md allows it, and prints the floors as the
# includes draw them: each folder, its floor (one above the highest floor it
# includes) and the folders it includes. Fails naming each include that runs
# up a floor.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

declare -A allowed
folders=()
while IFS='|' read -r _ folder _ may _; do
  folder=$(echo "$folder" | tr -d ' ')
  [[ $folder =~ ^[a-z]+/$ ]] || continue
  folders+=("${folder%/}")
  allowed[${folder%/}]=" ${folder%/} $(echo "$may" | sed 's|/||g') "
done <CONTRIBUTING.md
[ ${#folders[@]} -gt 0 ] || { echo "check_includes: no floor table in CONTRIBUTING.md" >&2; exit 1; }

bad=0
declare -A uses
for folder in "${folders[@]}"; do
  uses[$folder]=""
  while IFS=: read -r file line text; do
    target=$(echo "$text" | sed -n 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([a-z_]*\)/.*|\1|p')
    [ -n "$target" ] || continue
    if [[ ${allowed[$folder]} != *" $target "* ]]; then
      echo "$file:$line: includes $(echo "$text" | sed 's|.*#[[:space:]]*include[[:space:]]*||'), but $folder/ may not include $target/" >&2
      bad=1
    fi
    [ "$target" = "$folder" ] || [[ " ${uses[$folder]} " == *" $target/ "* ]] || uses[$folder]+=" $target/"
  done < <(grep -n '#[[:space:]]*include' "$folder"/*.cpp "$folder"/*.h 2>/dev/null || true)
done

# Floor = 1 + the highest floor among the folders included (1 for none).
declare -A floor
for folder in "${folders[@]}"; do floor[$folder]=1; done
for _ in "${folders[@]}"; do
  for folder in "${folders[@]}"; do
    for used in ${uses[$folder]}; do
      f=${used%/}
      [ -n "${floor[$f]:-}" ] || continue
      if [ $((floor[$f] + 1)) -gt "${floor[$folder]}" ]; then floor[$folder]=$((floor[$f] + 1)); fi
    done
  done
done
echo "floor  folder     includes"
for folder in "${folders[@]}"; do
  list=$(for used in ${uses[$folder]}; do echo "${floor[${used%/}]:-0} $used"; done | sort -rn | cut -d' ' -f2 | tr '\n' ' ' | sed 's/ $//')
  printf '%5d  %-10s %s\n' "${floor[$folder]}" "$folder/" "${list:-(nothing)}"
done | sort -rn -s -k1,1
exit $bad
