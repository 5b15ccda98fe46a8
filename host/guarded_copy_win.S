// int tamrisk_guarded_copy(void* destination, const void* source, size_t count)
// Returns 1 when all bytes were copied, 0 when an exception interrupted the
// copy: the function's own exception handler (guarded_memory_win.cpp) resumes
// it at tamrisk_guarded_copy_fault, so the valid path pays nothing.
        .intel_syntax noprefix
        .text
        .p2align 4
        .globl tamrisk_guarded_copy
        .def tamrisk_guarded_copy; .scl 2; .type 32; .endef
        .seh_proc tamrisk_guarded_copy
        .seh_handler tamrisk_guarded_copy_handler, @except
tamrisk_guarded_copy:
        push rsi
        .seh_pushreg rsi
        push rdi
        .seh_pushreg rdi
        .seh_endprologue
        mov rdi, rcx
        mov rsi, rdx
        mov rcx, r8
        rep movsb
        mov eax, 1
        pop rdi
        pop rsi
        ret
        .globl tamrisk_guarded_copy_fault
tamrisk_guarded_copy_fault:
        cld
        xor eax, eax
        pop rdi
        pop rsi
        ret
        .seh_endproc
