# Sourced by the scripts that run the system's administration tools (dpkg
# under apt-get, update-binfmts, debootstrap, chroot): they live in the sbin
# directories, which a PATH such as /usr/bin:/bin leaves out.
for system_dir in /usr/local/sbin /usr/sbin /sbin; do
  case ":$PATH:" in
    *":$system_dir:"*) ;;
    *) PATH=$PATH:$system_dir ;;
  esac
done
unset system_dir
export PATH
