// First in the include path of the show and the policy, which know no toolkit and no platform.
#error "the show and the policy include no toolkit or platform header: this one belongs in src/tk, src/platform/<system> or src/wayland"
