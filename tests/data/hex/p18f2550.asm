; 16-bit test program with all seven configuration words.
        list p=18f2550
        #include <p18f2550.inc>
        CONFIG PLLDIV = 5, CPUDIV = OSC1_PLL2, USBDIV = 2, FOSC = HSPLL_HS
        CONFIG PWRT = ON, BOR = OFF, WDT = OFF, MCLRE = ON, PBADEN = OFF
        CONFIG LVP = OFF, XINST = OFF, CP0 = ON, CPB = ON, WRT0 = ON, EBTR0 = ON
        org 0x200000
        db 0x0C, 0x0A, 0x0F, 0x0E, 0x01, 0x02, 0x03, 0x04
        org 0xF00000
        de 0x11, 0x22, 0x33
        org 0
        goto main
        org 0x100
main    movlw 0x5A
        movwf LATB
        bra main
        end
