// Register-level probes for the guard thunk tests (x64 Windows ABI).
// struct RegisterSet { u64 rcx, rdx, r8, r9; u8 xmm0[16], xmm1[16], xmm2[16], xmm3[16]; }
        .intel_syntax noprefix

        .bss
        .p2align 4
        .globl tamrisk_test_captured
tamrisk_test_captured:
        .space 96

        .text
// u64 tamrisk_test_call_with_registers(const RegisterSet* in, const void* target)
// Loads all eight argument registers from *in and calls target.
        .p2align 4
        .globl tamrisk_test_call_with_registers
        .def tamrisk_test_call_with_registers; .scl 2; .type 32; .endef
        .seh_proc tamrisk_test_call_with_registers
tamrisk_test_call_with_registers:
        sub rsp, 40
        .seh_stackalloc 40
        .seh_endprologue
        mov rax, rdx
        movdqu xmm0, [rcx + 32]
        movdqu xmm1, [rcx + 48]
        movdqu xmm2, [rcx + 64]
        movdqu xmm3, [rcx + 80]
        mov rdx, [rcx + 8]
        mov r8, [rcx + 16]
        mov r9, [rcx + 24]
        mov rcx, [rcx]
        call rax
        .globl tamrisk_test_call_return_point
tamrisk_test_call_return_point:
        add rsp, 40
        ret
        .seh_endproc

// u64 tamrisk_test_capture_registers(...): stores the argument registers in
// tamrisk_test_captured and returns rcx + rdx + r8 + r9.
        .p2align 4
        .globl tamrisk_test_capture_registers
        .def tamrisk_test_capture_registers; .scl 2; .type 32; .endef
tamrisk_test_capture_registers:
        lea rax, [rip + tamrisk_test_captured]
        mov [rax], rcx
        mov [rax + 8], rdx
        mov [rax + 16], r8
        mov [rax + 24], r9
        movdqu [rax + 32], xmm0
        movdqu [rax + 48], xmm1
        movdqu [rax + 64], xmm2
        movdqu [rax + 80], xmm3
        mov rax, rcx
        add rax, rdx
        add rax, r8
        add rax, r9
        ret
