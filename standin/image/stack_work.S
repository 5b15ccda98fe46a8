# Code a stack walk must handle without unwind data: a leaf that keeps no
# frame, and a caller whose frame cannot be stepped through. Neither has an
# entry in the exception directory (no .seh_proc), as in some hand-written
# engine and driver code.

        .intel_syntax noprefix
        .text

# void standin_LeafSpin(uint64_t untilTsc): spins until the time stamp counter
# passes untilTsc. Position-independent, so it can run from a copy too.
        .globl standin_LeafSpin
        .globl standin_LeafSpinEnd
        .p2align 4
standin_LeafSpin:
1:      rdtsc
        shl rdx, 32
        or rax, rdx
        cmp rax, rcx
        jb 1b
        ret
standin_LeafSpinEnd:

# void standin_CallWithoutUnwind(int micros, void (*work)(int)): calls work(micros)
# from a frame with a saved register, so its return address is not at the
# stack pointer either.
        .globl standin_CallWithoutUnwind
        .globl standin_CallWithoutUnwindEnd
        .p2align 4
standin_CallWithoutUnwind:
        push rbx
        sub rsp, 32
        call rdx
        add rsp, 32
        pop rbx
        ret
standin_CallWithoutUnwindEnd:
