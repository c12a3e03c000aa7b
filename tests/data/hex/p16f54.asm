; 12-bit test program for a chip whose ID words follow program memory.
        list p=16f54
        #include <p16f54.inc>
        __config _CP_OFF & _WDT_OFF & _XT_OSC
        __idlocs 0x5A3C
        org 0
start   movlw 0x41
        movwf PORTB
        movlw 0x7F
        tris PORTB
        goto start
        org 0x1FF
        goto start
        end
