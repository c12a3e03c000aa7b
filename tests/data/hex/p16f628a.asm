; 14-bit test program: configuration word, ID locations and data EEPROM.
        list p=16f628a
        #include <p16f628a.inc>
        __config _CP_OFF & _WDT_OFF & _PWRTE_ON & _HS_OSC & _LVP_OFF & _BOREN_ON & _MCLRE_ON
        __idlocs 0x12AB
        org 0x2100
        de "Hello", 0x00, 0x7E, 0xA5
        org 0
        goto start
        org 4
start   bsf STATUS, RP0
        clrf TRISB
        bcf STATUS, RP0
loop    movlw 0x34
        movwf PORTB
        incf PORTB, f
        decfsz PORTB, f
        goto loop
        retlw 0x5A
        org 0x7FF
        retlw 0x80
        end
