export type TabId = "dashboard" | "calendar" | "todo" | "documents" | "study" | "agents";
