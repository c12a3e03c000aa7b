; 16-bit test program: configuration bytes with gaps (written in records of
; odd length at odd addresses), ID bytes, data EEPROM, and code at byte 0x4000
; and 0x4200, where the 14-bit layout keeps its ID and EEPROM.
        list p=18f452
        #include <p18f452.inc>
        CONFIG OSC = HS, PWRT = ON, BOR = OFF, WDT = OFF, LVP = OFF, CP0 = ON, WRT1 = ON, EBTRB = ON
        org 0x200000
        db 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x0A, 0x0F
        org 0xF00000
        de "ABCD", 0x10, 0x20, 0xFE, 0x00
        org 0
        goto start
        org 0x20
start   movlw 0x41
        movwf LATB
        call far
        bra start
        org 0x4000
far     movlw 0x33
        movwf LATC
        return
        org 0x4200
        movlw 0x77
        return
        org 0x7FFE
        nop
        end
