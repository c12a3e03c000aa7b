// The windows and dialogs (to be built).
