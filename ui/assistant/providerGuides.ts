// What the interface knows about each free AI provider: how to present it and
// how a student gets a personal key. The numbers match the core's table.

export type ProviderId = "gemini" | "groq" | "openrouter" | "sambanova" | "nvidia" | "mistral";

export interface GuideStep {
  title: string;
  body: string;
  // "signup" or "keys": which of the guide's two pages the button opens.
  button?: { label: string; url: "signup" | "keys" };
}

export interface ProviderGuide {
  id: ProviderId;
  name: string;
  blurb: string;
  recommended?: true;
  signupUrl: string;
  keysUrl: string;
  keyPlaceholder: string;
  budgetChars: number;
  steps: GuideStep[];
  fineprint: string;
}

// The order in which providers are offered, and in which keyed providers
// missing from the user's own order are appended.
export const defaultProviderOrder: ProviderId[] = ["gemini", "openrouter", "sambanova", "nvidia", "groq", "mistral"];

export function isProviderId(id: unknown): id is ProviderId {
  return typeof id === "string" && (defaultProviderOrder as string[]).includes(id);
}

const keyNote = (name: string) => `Your key is stored in your computer's secure keychain and only ever sent to ${name}.`;
const signupNote = ' Sign-up pages change, so if a button looks different, look for "API keys".';

// Each provider's published key prefix.
const prefix = { gemini: "AIza", groq: "gsk_", openrouter: "sk-or-", nvidia: "nvapi-" };

export const providerGuides: Record<ProviderId, ProviderGuide> = {
  gemini: {
    id: "gemini",
    name: "Gemini",
    blurb: "Google · biggest free limits",
    recommended: true,
    signupUrl: "https://aistudio.google.com/",
    keysUrl: "https://aistudio.google.com/app/apikey",
    keyPlaceholder: `Paste your Gemini API key (starts with ${prefix.gemini}…)`,
    budgetChars: 120000,
    steps: [
      {
        title: "Open Google AI Studio",
        body: "Sign in with any Google account (your school Google account may be blocked, so a personal Gmail is safest).",
        button: { label: "Open AI Studio", url: "signup" },
      },
      {
        title: "Create an API key",
        body: 'Click "Create API key". If it asks for a project, choose "Create API key in new project". It\'s free and needs no credit card.',
        button: { label: "Open the API keys page", url: "keys" },
      },
      {
        title: "Copy the key",
        body: `Click the copy icon next to your new key. It's a long string that starts with ${prefix.gemini}.`,
      },
    ],
    fineprint:
      keyNote("Google") +
      " On Gemini's free tier, Google may use your chats to improve its products, so avoid pasting anything private.",
  },
  groq: {
    id: "groq",
    name: "Groq",
    blurb: "Very fast · small free limits",
    signupUrl: "https://console.groq.com/",
    keysUrl: "https://console.groq.com/keys",
    keyPlaceholder: `Paste your Groq API key (starts with ${prefix.groq}…)`,
    budgetChars: 12000,
    steps: [
      {
        title: "Make a free Groq account",
        body: "Sign up at console.groq.com with your email or Google. No credit card is needed.",
        button: { label: "Open Groq", url: "signup" },
      },
      {
        title: "Create an API key",
        body: 'Open the API Keys page, click "Create API Key", name it anything (like "Tallyleaf"), and copy it.',
        button: { label: "Open API Keys page", url: "keys" },
      },
    ],
    fineprint:
      keyNote("Groq") +
      " Groq's free tier only allows about 8K tokens a minute, so it reads much less of your class at once than Gemini does." +
      signupNote,
  },
  openrouter: {
    id: "openrouter",
    name: "OpenRouter",
    blurb: "Free models · about 50 messages/day",
    signupUrl: "https://openrouter.ai/",
    keysUrl: "https://openrouter.ai/settings/keys",
    keyPlaceholder: `Paste your OpenRouter API key (starts with ${prefix.openrouter}…)`,
    budgetChars: 40000,
    steps: [
      {
        title: "Make a free OpenRouter account",
        body: "Sign up at openrouter.ai with your email or Google. You don't need to add credits.",
        button: { label: "Open OpenRouter", url: "signup" },
      },
      {
        title: "Create an API key",
        body: 'Open the Keys page and click "Create Key". Name it anything and copy it.',
        button: { label: "Open Keys page", url: "keys" },
      },
    ],
    fineprint:
      keyNote("OpenRouter") +
      " Uses OpenRouter's free-model router, limited to about 50 messages a day. Some free models log prompts, so avoid anything private." +
      signupNote,
  },
  sambanova: {
    id: "sambanova",
    name: "SambaNova",
    blurb: "Free · about 20 messages/day",
    signupUrl: "https://cloud.sambanova.ai/",
    keysUrl: "https://cloud.sambanova.ai/apis",
    keyPlaceholder: "Paste your SambaNova API key",
    budgetChars: 40000,
    steps: [
      {
        title: "Make a free SambaNova account",
        body: "Sign up at cloud.sambanova.ai. Don't link a payment method, or you'll leave the free tier.",
        button: { label: "Open SambaNova", url: "signup" },
      },
      {
        title: "Create an API key",
        body: 'Open the "APIs" page and create a new key, then copy it.',
        button: { label: "Open API keys page", url: "keys" },
      },
    ],
    fineprint: keyNote("SambaNova") + " The free tier allows only about 20 messages a day." + signupNote,
  },
  nvidia: {
    id: "nvidia",
    name: "NVIDIA",
    blurb: "Free API key · needs an NVIDIA account",
    signupUrl: "https://build.nvidia.com/",
    keysUrl: "https://build.nvidia.com/settings/api-keys",
    keyPlaceholder: `Paste your NVIDIA API key (starts with ${prefix.nvidia}…)`,
    budgetChars: 40000,
    steps: [
      {
        title: "Sign in to NVIDIA Build",
        body: "Go to build.nvidia.com and sign in, or create a free NVIDIA account with your email. It may ask you to verify your email or phone.",
        button: { label: "Open NVIDIA Build", url: "signup" },
      },
      {
        title: "Generate an API key",
        body: 'Open any model (like Llama) and click "Get API Key" / "Generate API Key", or use the API keys settings page.',
        button: { label: "Open API keys page", url: "keys" },
      },
      {
        title: "Copy the key",
        body: `It starts with ${prefix.nvidia}. Copy it right away, as it may only be shown once.`,
      },
    ],
    fineprint: keyNote("NVIDIA") + signupNote,
  },
  mistral: {
    id: "mistral",
    name: "Mistral",
    blurb: "Backup option · tighter limits",
    signupUrl: "https://console.mistral.ai/",
    keysUrl: "https://console.mistral.ai/api-keys",
    keyPlaceholder: "Paste your Mistral API key",
    budgetChars: 40000,
    steps: [
      {
        title: "Make a free Mistral account",
        body: "Sign up at console.mistral.ai with your email (or Google).",
        button: { label: "Open Mistral", url: "signup" },
      },
      {
        title: "Pick the free plan",
        body: "If it asks you to choose a plan, choose Experiment (free, no card needed). It may ask you to verify your phone number.",
      },
      {
        title: "Create an API key",
        body: 'Open the API Keys page, click "Create new key", give it any name (like "Tallyleaf"), and copy the key. You only see it once.',
        button: { label: "Open API Keys page", url: "keys" },
      },
    ],
    fineprint: keyNote("Mistral"),
  },
};
