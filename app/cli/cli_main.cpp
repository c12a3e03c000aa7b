// burnwell-cli (to be built).
