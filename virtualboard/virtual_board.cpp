// The virtual board (to be built).
