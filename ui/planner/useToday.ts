import { useEffect, useState } from "react";
import { startOfDay } from "./dates";

// Today's local midnight; moves on by itself when the day changes, so a
// window left open overnight regroups its lists.
export function useToday(): Date {
  const [today, setToday] = useState(() => startOfDay(new Date()));
  useEffect(() => {
    const now = new Date();
    const next = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1);
    const timer = setTimeout(() => setToday(startOfDay(new Date())), next.getTime() - now.getTime() + 500);
    return () => clearTimeout(timer);
  }, [today]);
  return today;
}
