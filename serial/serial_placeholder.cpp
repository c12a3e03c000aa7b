// The Qt Serial Port link (to be built).
