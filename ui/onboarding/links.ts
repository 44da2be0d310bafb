// Outside pages the onboarding views open in the user's browser.
export const claudeCodeUrl = "https://www.anthropic.com/claude-code";
export const termsUrl = "https://tallyleaf.app/terms";
export const privacyUrl = "https://tallyleaf.app/privacy";
