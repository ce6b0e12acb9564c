#!/bin/sh
# node-event.sh: run by busybox uevent for each kernel event, with the event's fields in
# the environment. A disk that a gadget on bus N of dummy_hcd gives the kernel gets the
# fixed node NODE_DIR/LETTER/disk, LETTER the one NODE_MAP gives N (as "0:e 1:d"); the
# node goes with its disk. Wine finds a drive's device by the name of its node.
[ "${SUBSYSTEM:-}" = block ] && [ "${DEVTYPE:-}" = disk ] || exit 0
case "${DEVPATH:-}" in */dummy_hcd.*) ;; *) exit 0 ;; esac
bus=${DEVPATH#*/dummy_hcd.}
bus=${bus%%/*}
letter=
for pair in $NODE_MAP; do [ "${pair%%:*}" = "$bus" ] && letter=${pair#*:}; done
[ -n "$letter" ] || exit 0
node=$NODE_DIR/$letter/disk
dev=$MAJOR:$MINOR
case "$ACTION" in
    add)
        last=
        read -r last 2>/dev/null < "$node.last"
        if [ "$last" != "$dev" ]; then
            rm -f "$node"
            mknod "$node" b "$MAJOR" "$MINOR"
            echo "$dev" > "$node.last"
            echo "$(date +%s.%N) $node = $dev" >> "$NODE_LOG"
        fi ;;
    remove)
        # A node left behind would name whichever disk takes these numbers next, perhaps
        # another bus's chip: a job searching its letter would find that chip instead.
        last=
        read -r last 2>/dev/null < "$node.last"
        if [ "$last" = "$dev" ]; then
            rm -f "$node" "$node.last"
            echo "$(date +%s.%N) $node gone" >> "$NODE_LOG"
        fi ;;
esac
exit 0
