# Sourced by the scripts before they do anything else: with -h or --help among its arguments, a
# script prints its opening comment (what it does and its usage) and exits 0.
for help_arg in "$@"; do
  case $help_arg in
    -h | --help)
      sed -n '2,/^[^#]/ { /^#/ { s/^# \{0,1\}//; p; } }' "$0"
      exit 0
      ;;
  esac
done
unset help_arg
