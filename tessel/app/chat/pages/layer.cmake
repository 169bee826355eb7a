# The chat management pages, a folder per subject: admin (group and channel rights and
# members), info (a chat's info page), settings (chat and privacy settings, blocked users,
# folders, tags and badges, export), people (contacts, new chats, profiles, my card),
# search, media (viewer, shared media), pickers (mute, report, polls, forward, scheduled),
# notices (sanctions, service accounts) and common (what they share, their install).
# Each folder is a layer of its own.
