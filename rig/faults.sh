# Sourced on both sides: the faults of the real path, KIND:N (the Nth vendor command).
FAULTS="check:60 stall:61 vanish:62 silent:63"
