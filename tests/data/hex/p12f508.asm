; 12-bit test program: oscillator calibration word at the top of memory.
        list p=12f508
        #include <p12f508.inc>
        __config _MCLRE_OFF & _CP_OFF & _WDT_OFF & _IntRC_OSC
        __idlocs 0x0E0D
        org 0
        movwf OSCCAL
start   movlw 0x48
        movwf GPIO
        goto start
        org 0x1FF
        movlw 0x5C
        end
