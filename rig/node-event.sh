#!/bin/sh
# node-event.sh: run by busybox uevent for each kernel event, with the event's fields in
# the environment. A disk that a gadget on bus N of dummy_hcd gives the kernel gets the
# fixed node NODE_DIR/LETTER/disk, LETTER the one NODE_MAP gives N (as "0:e 1:d"); the
# node goes with its disk. Wine finds a drive's device by the name of its node. NODE.id
# beside it names the disk it was made for (numbers and sequence number).
[ "${SUBSYSTEM:-}" = block ] && [ "${DEVTYPE:-}" = disk ] || exit 0
case "${DEVPATH:-}" in */dummy_hcd.*) ;; *) exit 0 ;; esac
bus=${DEVPATH#*/dummy_hcd.}
bus=${bus%%/*}
letter=
for pair in $NODE_MAP; do [ "${pair%%:*}" = "$bus" ] && letter=${pair#*:}; done
[ -n "$letter" ] || exit 0
node=$NODE_DIR/$letter/disk
# The disk's numbers and its sequence number, which no later disk shares.
id="$MAJOR:$MINOR ${DISKSEQ:-}"
known=
read -r known 2>/dev/null < "$node.id"
case "$ACTION" in
    add)
        rm -f "$node" "$node.id"
        mknod "$node" b "$MAJOR" "$MINOR"
        echo "$id" > "$node.id"
        echo "$(date +%s.%N) $node = $id" >> "$NODE_LOG" ;;
    remove)
        # A node left behind would name whichever disk takes these numbers next, perhaps
        # another bus's chip: a job searching its letter would find that chip instead.
        if [ "$known" = "$id" ]; then
            rm -f "$node" "$node.id"
            echo "$(date +%s.%N) $node gone" >> "$NODE_LOG"
        fi ;;
esac
exit 0
