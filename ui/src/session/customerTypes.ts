// The customer on screen as the backend gave it, and the profile data loaded for it.
import type { ProfileKey, ProfileStatus } from '../api/profileLoader';

// A row of the customer search, kept as it came.
export type CustomerRecord = Record<string, unknown>;

// The merged patches of the profile loader, one member per profile key.
export type CustomerData = Partial<Record<ProfileKey, unknown>>;

export type CustomerStatus = ProfileStatus;

export type CustomerError = '' | 'network' | 'unknown';
