#!/usr/bin/env python3
"""Builds the example database of Kestrimund: the customers, products, orders and order lines
of a small trading company, with product pictures, as one SQLite file.

    make_example_db.py [OUTPUT]      (default: kestrimund.sqlite beside this script)

Only the Python standard library is used. Every value comes from a fixed-seed generator of our
own and the pictures are PNG files written with zlib, so with the same SQLite and zlib libraries
two runs write the same bytes. The file is written under a temporary name and then renamed, so
an interrupted run never leaves a half-written database behind.
"""

import datetime
import math
import os
import sqlite3
import struct
import sys
import unicodedata
import zlib
from decimal import ROUND_HALF_UP, Decimal

# ---------------------------------------------------------------------------------------------
# A small deterministic random generator (SplitMix64): the values do not depend on the Python
# version, unlike those of the random module's helper functions.


class Rng:
    MASK = (1 << 64) - 1

    def __init__(self, seed):
        self.state = seed & self.MASK

    def next64(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & self.MASK
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & self.MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & self.MASK
        return z ^ (z >> 31)

    def below(self, n):
        """An integer in [0, n)."""
        return self.next64() % n

    def between(self, lo, hi):
        """An integer in [lo, hi]."""
        return lo + self.below(hi - lo + 1)

    def chance(self, percent):
        return self.below(1000) < int(percent * 10)

    def pick(self, seq):
        return seq[self.below(len(seq))]

    def weighted(self, items, weights):
        total = sum(weights)
        r = self.below(total)
        for item, w in zip(items, weights):
            if r < w:
                return item
            r -= w
        raise AssertionError("weights")


# ---------------------------------------------------------------------------------------------
# Customers: names, streets and towns by country. Postal codes are real codes of the towns.

# country code -> (country, share in per mille, phone prefix, street format)
COUNTRIES = {
    "DE": ("Germany", 330, "+49", "{street} {no}"),
    "AT": ("Austria", 60, "+43", "{street} {no}"),
    "CH": ("Switzerland", 50, "+41", "{street} {no}"),
    "PL": ("Poland", 120, "+48", "{street} {no}"),
    "UA": ("Ukraine", 100, "+380", "{street}, {no}"),
    "FR": ("France", 110, "+33", "{no} {street}"),
    "ES": ("Spain", 100, "+34", "{street}, {no}"),
    "CZ": ("Czechia", 50, "+420", "{street} {no}"),
    "NL": ("Netherlands", 40, "+31", "{street} {no}"),
    "GB": ("United Kingdom", 40, "+44", "{no} {street}"),
}

# first names: (name, "m" or "f")
FIRST = {
    "DE": [("Anna", "f"), ("Jürgen", "m"), ("Katrin", "f"), ("Stefan", "m"), ("Sabine", "f"),
           ("Thomas", "m"), ("Jörg", "m"), ("Ulrike", "f"), ("Matthias", "m"), ("Birgit", "f"),
           ("Lukas", "m"), ("Sophie", "f"), ("Günther", "m"), ("Renate", "f"), ("Maximilian", "m"),
           ("Bärbel", "f"), ("Heinz-Peter", "m"), ("Lea", "f")],
    "AT": [("Florian", "m"), ("Lisa", "f"), ("Wolfgang", "m"), ("Theresa", "f"), ("Andreas", "m"),
           ("Magdalena", "f"), ("Josef", "m"), ("Verena", "f")],
    "CH": [("Reto", "m"), ("Corinne", "f"), ("Urs", "m"), ("Nicole", "f"), ("Beat", "m"),
           ("Régine", "f"), ("Lukas", "m"), ("Seraina", "f")],
    "PL": [("Łukasz", "m"), ("Małgorzata", "f"), ("Paweł", "m"), ("Agnieszka", "f"),
           ("Krzysztof", "m"), ("Katarzyna", "f"), ("Wojciech", "m"), ("Józef", "m"),
           ("Zofia", "f"), ("Michał", "m"), ("Grażyna", "f"), ("Bożena", "f")],
    "UA": [("Олена", "f"), ("Андрій", "m"), ("Тарас", "m"), ("Оксана", "f"), ("Дмитро", "m"),
           ("Наталія", "f"), ("Богдан", "m"), ("Ірина", "f"), ("Сергій", "m"), ("Юлія", "f"),
           ("Олексій", "m"), ("Ганна", "f")],
    "FR": [("François", "m"), ("Élodie", "f"), ("Jérôme", "m"), ("Hélène", "f"), ("Stéphane", "m"),
           ("Cécile", "f"), ("Benoît", "m"), ("Amélie", "f"), ("Loïc", "m"), ("Noémie", "f"),
           ("Jean-Luc", "m"), ("Marie-Claire", "f")],
    "ES": [("José", "m"), ("María", "f"), ("Ángel", "m"), ("Lucía", "f"), ("Jesús", "m"),
           ("Begoña", "f"), ("Íñigo", "m"), ("Carmen", "f"), ("Sebastián", "m"), ("Inés", "f")],
    "CZ": [("Jiří", "m"), ("Petra", "f"), ("Tomáš", "m"), ("Lenka", "f"), ("Zdeněk", "m"),
           ("Kateřina", "f"), ("Ondřej", "m"), ("Jana", "f")],
    "NL": [("Daan", "m"), ("Sanne", "f"), ("Joost", "m"), ("Femke", "f"), ("Bram", "m"),
           ("Ilse", "f")],
    "GB": [("Oliver", "m"), ("Emily", "f"), ("James", "m"), ("Charlotte", "f"), ("Harry", "m"),
           ("Sophie", "f"), ("Siobhan", "f"), ("Rhys", "m")],
}

# last names: a name, or (male form, female form)
LAST = {
    "DE": ["Müller", "Schmidt", "Schneider", "Fischer", "Weber", "Meyer", "Wagner", "Becker",
           "Schäfer", "Koch", "Bauer", "Krüger", "Hoffmann", "Schröder", "Neumann", "Groß",
           "Weiß", "Jäger", "Köhler", "Böhm", "von Bülow", "Ostermann"],
    "AT": ["Gruber", "Huber", "Wagner", "Pichler", "Moser", "Steiner", "Hofer", "Leitner",
           "Weißenböck", "Pröll"],
    "CH": ["Müller", "Meier", "Keller", "Brunner", "Zürcher", "Frei", "Schnyder", "Favre"],
    "PL": ["Nowak", ("Kowalski", "Kowalska"), ("Wiśniewski", "Wiśniewska"), "Wójcik",
           ("Kamiński", "Kamińska"), ("Lewandowski", "Lewandowska"), ("Zieliński", "Zielińska"),
           "Woźniak", ("Dąbrowski", "Dąbrowska"), ("Szymański", "Szymańska"), "Kaczmarek",
           "Mazur"],
    "UA": ["Шевченко", "Коваленко", "Бондаренко", "Ткаченко", "Кравченко", "Олійник", "Мельник",
           "Поліщук", "Ковальчук", "Гнатюк", "Савчук", "Лисенко"],
    "FR": ["Lefèvre", "Dubois", "Moreau", "Girard", "Bonnet", "Rousseau", "Mercier", "Fontaine",
           "Garnier", "Chevalier", "Côté", "Béranger"],
    "ES": ["Núñez", "García", "Fernández", "López", "Martínez", "Sánchez", "Pérez", "Gómez",
           "Muñoz", "Jiménez", "Ibáñez", "Castaño"],
    "CZ": [("Novák", "Nováková"), ("Dvořák", "Dvořáková"), ("Svoboda", "Svobodová"),
           ("Černý", "Černá"), ("Procházka", "Procházková"), ("Kučera", "Kučerová"),
           ("Veselý", "Veselá"), ("Horák", "Horáková")],
    "NL": ["de Vries", "Jansen", "van Dijk", "Bakker", "Visser", "van den Berg", "Smit",
           "de Jong"],
    "GB": ["Smith", "Jones", "Taylor", "Brown", "O'Brien", "Wilson", "Evans", "Hughes"],
}

# towns: (postal codes, town, region or None)
TOWNS = {
    "DE": [(["10115", "10178", "10437", "12043"], "Berlin", "Berlin"),
           (["20095", "22765"], "Hamburg", "Hamburg"),
           (["80331", "80802", "81667"], "München", "Bayern"),
           (["50667", "50823"], "Köln", "Nordrhein-Westfalen"),
           (["60311", "60318"], "Frankfurt am Main", "Hessen"),
           (["70173", "70180"], "Stuttgart", "Baden-Württemberg"),
           (["04109", "04275"], "Leipzig", "Sachsen"),
           (["01067", "01099"], "Dresden", "Sachsen"),
           (["90402", "90429"], "Nürnberg", "Bayern"),
           (["28195"], "Bremen", "Bremen"),
           (["30159", "30161"], "Hannover", "Niedersachsen"),
           (["48143"], "Münster", "Nordrhein-Westfalen"),
           (["79098"], "Freiburg im Breisgau", "Baden-Württemberg"),
           (["24103"], "Kiel", "Schleswig-Holstein"),
           (["99084"], "Erfurt", "Thüringen"),
           (["53111"], "Bonn", "Nordrhein-Westfalen")],
    "AT": [(["1010", "1070", "1160"], "Wien", "Wien"),
           (["8010", "8020"], "Graz", "Steiermark"),
           (["4020"], "Linz", "Oberösterreich"),
           (["5020"], "Salzburg", "Salzburg"),
           (["6020"], "Innsbruck", "Tirol"),
           (["9020"], "Klagenfurt am Wörthersee", "Kärnten")],
    "CH": [(["8001", "8004"], "Zürich", "ZH"),
           (["3011"], "Bern", "BE"),
           (["4051"], "Basel", "BS"),
           (["1204"], "Genève", "GE"),
           (["6003"], "Luzern", "LU"),
           (["9000"], "St. Gallen", "SG")],
    "PL": [(["00-120", "00-950", "02-672"], "Warszawa", "mazowieckie"),
           (["31-042", "30-552"], "Kraków", "małopolskie"),
           (["50-077"], "Wrocław", "dolnośląskie"),
           (["80-831"], "Gdańsk", "pomorskie"),
           (["61-772"], "Poznań", "wielkopolskie"),
           (["90-019"], "Łódź", "łódzkie"),
           (["20-002"], "Lublin", "lubelskie")],
    "UA": [(["01001", "04070"], "Київ", None),
           (["79000", "79008"], "Львів", "Львівська обл."),
           (["61000"], "Харків", "Харківська обл."),
           (["65000"], "Одеса", "Одеська обл."),
           (["49000"], "Дніпро", "Дніпропетровська обл."),
           (["76000"], "Івано-Франківськ", "Івано-Франківська обл."),
           (["21000"], "Вінниця", "Вінницька обл.")],
    "FR": [(["75002", "75005", "75011"], "Paris", "Île-de-France"),
           (["69002"], "Lyon", "Auvergne-Rhône-Alpes"),
           (["13001"], "Marseille", "Provence-Alpes-Côte d'Azur"),
           (["31000"], "Toulouse", "Occitanie"),
           (["33000"], "Bordeaux", "Nouvelle-Aquitaine"),
           (["67000"], "Strasbourg", "Grand Est"),
           (["44000"], "Nantes", "Pays de la Loire"),
           (["59000"], "Lille", "Hauts-de-France")],
    "ES": [(["28013", "28004"], "Madrid", "Comunidad de Madrid"),
           (["08002", "08007"], "Barcelona", "Cataluña"),
           (["46002"], "Valencia", "Comunidad Valenciana"),
           (["41001"], "Sevilla", "Andalucía"),
           (["48001"], "Bilbao", "País Vasco"),
           (["50001"], "Zaragoza", "Aragón"),
           (["29005"], "Málaga", "Andalucía"),
           (["33003"], "Oviedo", "Asturias")],
    "CZ": [(["110 00", "120 00"], "Praha", "Hlavní město Praha"),
           (["602 00"], "Brno", "Jihomoravský kraj"),
           (["301 00"], "Plzeň", "Plzeňský kraj"),
           (["702 00"], "Ostrava", "Moravskoslezský kraj"),
           (["370 01"], "České Budějovice", "Jihočeský kraj")],
    "NL": [(["1012 AB", "1015 CJ"], "Amsterdam", "Noord-Holland"),
           (["3011 AD"], "Rotterdam", "Zuid-Holland"),
           (["3511 AA"], "Utrecht", "Utrecht"),
           (["2511 CV"], "Den Haag", "Zuid-Holland"),
           (["5611 AA"], "Eindhoven", "Noord-Brabant")],
    "GB": [(["EC1A 1BB", "SW1A 2AA", "N1 9GU"], "London", None),
           (["M1 1AE"], "Manchester", None),
           (["EH1 1YZ"], "Edinburgh", None),
           (["BS1 4DJ"], "Bristol", None),
           (["LS1 4AP"], "Leeds", None),
           (["CF10 1EP"], "Cardiff", None)],
}

STREETS = {
    "DE": ["Hauptstraße", "Bahnhofstraße", "Goethestraße", "Schillerstraße", "Lindenallee",
           "Gartenweg", "Mühlenweg", "Friedrichstraße", "Am Marktplatz", "Rosenstraße",
           "Schloßstraße", "Bergstraße", "Kirchgasse", "Wiesenweg", "Königstraße", "Am Hafen"],
    "AT": ["Mariahilfer Straße", "Herrengasse", "Landstraße", "Getreidegasse",
           "Maria-Theresien-Straße", "Hauptplatz", "Praterstraße"],
    "CH": ["Bahnhofstrasse", "Marktgasse", "Rue du Rhône", "Seestrasse", "Spitalgasse",
           "Freie Strasse"],
    "PL": ["ul. Marszałkowska", "ul. Floriańska", "ul. Świdnicka", "ul. Długa",
           "ul. Piotrkowska", "ul. Święty Marcin", "ul. Mickiewicza", "ul. Słowackiego",
           "al. Jerozolimskie", "ul. Krakowskie Przedmieście"],
    "UA": ["вул. Хрещатик", "вул. Шевченка", "просп. Свободи", "вул. Городоцька", "вул. Сумська",
           "вул. Дерибасівська", "вул. Івана Франка", "вул. Соборна"],
    "FR": ["rue de la République", "avenue Victor-Hugo", "boulevard Saint-Michel",
           "rue des Écoles", "place Bellecour", "rue Sainte-Catherine", "quai des Chartrons",
           "rue du Général-de-Gaulle", "allée des Tilleuls"],
    "ES": ["Calle Mayor", "Gran Vía", "Calle de Alcalá", "Passeig de Gràcia",
           "Avenida de la Constitución", "Calle Larios", "Plaza del Pilar", "Calle Uría"],
    "CZ": ["Václavské náměstí", "Národní", "Masarykova", "Husova", "Palackého", "Žižkova"],
    "NL": ["Keizersgracht", "Coolsingel", "Oudegracht", "Damrak", "Lange Voorhout",
           "Stationsplein"],
    "GB": ["High Street", "Station Road", "Church Lane", "Victoria Road", "King Street",
           "Queen's Road"],
}

# company names; {L} is a last name (male form), {T} the town
COMPANIES = {
    "DE": ["{L} GmbH", "{L} & Partner", "Bäckerei {L}", "Bürobedarf {L} e.K.",
           "{L} Haustechnik GmbH", "Gasthaus Zum Löwen", "Café {L}", "Hotel Stadtgarten {T}",
           "Blumen {L}", "Praxis Dr. {L}", "Kanzlei {L} & Kollegen", "Weinhandlung {L} KG"],
    "AT": ["{L} GesmbH", "Kaffeehaus {L}", "Tischlerei {L}", "Konditorei {L}",
           "Gasthof Grüner Baum"],
    "CH": ["{L} AG", "Papeterie {L}", "Confiserie {L} GmbH", "Hôtel du Lac", "Bäckerei {L}"],
    "PL": ["{L} Sp. z o.o.", "Hurtownia {L}", "Biuro Rachunkowe {L}", "Kawiarnia Pod Różą",
           "Piekarnia {L}", "Księgarnia Słońce"],
    "UA": ["ТОВ «Соняшник»", "ТОВ «Дніпро-Офіс»", "ПП «Зоря»", "ТОВ «Карпатська кава»",
           "ТОВ «Львівські смаколики»", "ПП «Калина»", "ТОВ «Чайна хата»"],
    "FR": ["{L} SARL", "Boulangerie {L}", "Librairie {L}", "Café de la Gare", "Hôtel Bellevue",
           "Pâtisserie {L}", "Épicerie fine {L}"],
    "ES": ["Distribuciones {L} S.L.", "Papelería {L}", "Cafetería La Estación",
           "Ferretería {L} S.A.", "Panadería {L}", "Hostal El Señorío"],
    "CZ": ["{L} s.r.o.", "Kavárna U Zlatého lva", "Papírnictví {L}", "Pekárna {L}"],
    "NL": ["{L} B.V.", "Koffiebar {L}", "Kantoorartikelen {L}", "Bakkerij {L}"],
    "GB": ["{L} Ltd", "{L} & Sons", "The Corner Café", "{L} Stationers", "The Red Lion"],
}

EMAIL_DOMAINS = ["example.com", "example.org", "example.net"]

UA_LATIN = dict(zip("абвгґдеєжзиіїйклмнопрстуфхцчшщьюя'",
                    ["a", "b", "v", "h", "g", "d", "e", "ie", "zh", "z", "y", "i", "i", "i", "k",
                     "l", "m", "n", "o", "p", "r", "s", "t", "u", "f", "kh", "ts", "ch", "sh",
                     "shch", "", "iu", "ia", ""]))


def ascii_slug(text, sep="."):
    """Lower-case ASCII letters and digits for e-mail addresses; other runs become sep."""
    out = []
    for ch in text.lower():
        if ch in UA_LATIN:
            out.append(UA_LATIN[ch])
        elif ch in "ßłøæđ":
            out.append({"ß": "ss", "ł": "l", "ø": "o", "æ": "ae", "đ": "d"}[ch])
        else:
            base = unicodedata.normalize("NFKD", ch)
            base = "".join(c for c in base if not unicodedata.combining(c))
            out.append(base if base.isascii() and base.isalnum() else " ")
    return sep.join("".join(out).split())


def phone_number(rng, cc):
    prefix = COUNTRIES[cc][2]
    if cc == "GB":
        # Numbers that the British regulator keeps free for fiction.
        return "+44 20 7946 0%03d" % rng.below(1000)
    area = rng.between(20, 89)
    return "%s %d %03d %04d" % (prefix, area, rng.below(1000), rng.below(10000))


def make_customers(rng, count):
    codes = list(COUNTRIES)
    shares = [COUNTRIES[c][1] for c in codes]
    customers = []
    taken = set()
    for i in range(count):
        cc = rng.weighted(codes, shares)
        first, sex = rng.pick(FIRST[cc])
        last = rng.pick(LAST[cc])
        last_m = last[0] if isinstance(last, tuple) else last
        last_p = (last[1] if sex == "f" else last[0]) if isinstance(last, tuple) else last
        # Spanish customers carry two family names.
        if cc == "ES":
            second = rng.pick(LAST["ES"])
            if second != last_p:
                last_p = last_p + " " + second
        contact = first + " " + last_p
        codes_town, town, region = rng.pick(TOWNS[cc])
        postal = rng.pick(codes_town)
        street = COUNTRIES[cc][3].format(street=rng.pick(STREETS[cc]), no=rng.between(1, 148))
        is_company = rng.chance(65)
        company = None
        if is_company:
            # Company names are unique; a name already taken gets the town (and a number) added.
            for _ in range(4):
                base = rng.pick(COMPANIES[cc]).format(L=last_m, T=town)
                if base not in taken:
                    break
            company, k = base, 1
            while company in taken:
                company = "%s (%s)" % (base, town) if k == 1 else "%s (%s %d)" % (base, town, k)
                k += 1
            taken.add(company)
        phone = None if rng.chance(10) else phone_number(rng, cc)
        email = None
        if not rng.chance(15):
            if company:
                email = "info@%s.example" % ascii_slug(company, "-")
            else:
                email = "%s@%s" % (ascii_slug(contact), rng.pick(EMAIL_DOMAINS))
        credit = None
        if company:
            credit = rng.pick([Decimal("2500.00"), Decimal("5000.00"), Decimal("10000.00"),
                               Decimal("15000.00"), Decimal("25000.00")])
        customers.append({
            "customer_id": i + 1,
            "customer_no": "C-%04d" % (1001 + i),
            "company": company,
            "contact_name": contact,
            "street": street,
            "postal_code": postal,
            "city": town,
            "region": region,
            "country": COUNTRIES[cc][0],
            "country_code": cc,
            "phone": phone,
            "email": email,
            "credit_limit": credit,
            "payment_terms": rng.pick(["Net 30", "Net 14", "Net 30", "2% 10, net 30"])
            if company else "Prepayment",
        })
    return customers


# ---------------------------------------------------------------------------------------------
# Products

# category -> (tax rate, picture kind, background colour)
CATEGORIES = {
    "Coffee & Tea": (Decimal("0.07"), "cup", (247, 238, 226)),
    "Kitchen": (Decimal("0.19"), "pan", (236, 240, 244)),
    "Office": (Decimal("0.19"), "pencil", (240, 244, 236)),
    "Cleaning": (Decimal("0.19"), "bottle", (232, 244, 248)),
    "Garden": (Decimal("0.19"), "flower", (236, 246, 232)),
    "Lighting": (Decimal("0.19"), "bulb", (246, 246, 232)),
}

# (name, category, unit, price in the last year, description or None)
PRODUCTS = [
    ("Espresso beans Roma, 1 kg", "Coffee & Tea", "bag", "18.90",
     "Dark roast, 80 % Arabica, 20 % Robusta."),
    ("Green tea Sencha, 250 g", "Coffee & Tea", "tin", "9.50", "Loose leaves from Shizuoka."),
    ("Earl Grey, 100 bags", "Coffee & Tea", "box", "6.95", None),
    ("Café crème blend, 500 g", "Coffee & Tea", "bag", "11.40", "Mild, for fully automatic machines."),
    ("Rooibos vanilla, 200 g", "Coffee & Tea", "tin", "7.20", None),
    ("Hot chocolate powder, 1 kg", "Coffee & Tea", "bag", "12.80", "32 % cocoa."),
    ("Chai masala, 250 g", "Coffee & Tea", "tin", "8.60", "Black tea with ginger and cardamom."),
    ("French press, 1 l", "Kitchen", "piece", "24.90", "Borosilicate glass, steel frame."),
    ("Chef's knife, 20 cm", "Kitchen", "piece", "39.00", "Forged stainless steel."),
    ("Cutting board, beech", "Kitchen", "piece", "19.50", None),
    ("Tea pot, porcelain, 1.2 l", "Kitchen", "piece", "29.90", "Dishwasher safe."),
    ("Crème brûlée dishes, set of 4", "Kitchen", "set", "16.80", None),
    ("Cast-iron pan, Ø 28 cm", "Kitchen", "piece", "54.00", "Pre-seasoned, for every hob."),
    ("Coffee mug „Kestrel“, 350 ml", "Kitchen", "piece", "8.50", "Stoneware, blue glaze."),
    ("Ballpoint pens, blue, box of 50", "Office", "box", "14.50", None),
    ("Copy paper A4, 80 g/m², 500 sheets", "Office", "ream", "5.49", "FSC certified."),
    ("Lever arch file A4, 8 cm", "Office", "piece", "2.99", None),
    ("Sticky notes 76 × 76 mm, 12 pads", "Office", "pack", "7.80", None),
    ("Stapler, heavy duty", "Office", "piece", "21.60", "Staples up to 100 sheets."),
    ("Notebook A5, dotted", "Office", "piece", "4.20", "96 sheets, 100 g/m² paper."),
    ("Whiteboard markers, 4 colours", "Office", "set", "6.30", None),
    ("Desk organiser, bamboo", "Office", "piece", "17.40", None),
    ("Dish soap, 5 l", "Cleaning", "canister", "12.40", "Concentrate, unscented."),
    ("Microfibre cloths, 10 pack", "Cleaning", "pack", "8.90", None),
    ("Hand soap refill, 1 l", "Cleaning", "bottle", "4.75", "Mild, with aloe vera."),
    ("Paper towels, 24 rolls", "Cleaning", "pack", "19.90", None),
    ("Glass cleaner spray, 750 ml", "Cleaning", "bottle", "3.45", None),
    ("Terracotta pot, Ø 24 cm", "Garden", "piece", "11.90", "Frost resistant."),
    ("Watering can, 10 l", "Garden", "piece", "15.50", None),
    ("Herb seeds, assortment of 8", "Garden", "pack", "3.80", "Basil, parsley, chives and more."),
    ("Garden gloves, size 9", "Garden", "pair", "6.40", None),
    ("Pruning shears", "Garden", "piece", "27.50", "Bypass blades, up to 20 mm."),
    ("Raised bed, larch, 120 × 80 cm", "Garden", "piece", "149.00", "Kit with liner and screws."),
    ("LED bulb E27, 9 W, warm white", "Lighting", "piece", "3.95", "806 lm, 2700 K."),
    ("Fairy lights, 10 m", "Lighting", "piece", "18.00", None),
    ("Pendant lamp „Oslo“", "Lighting", "piece", "89.00", "Oak and white metal, Ø 40 cm."),
    ("Solar garden light", "Lighting", "piece", "12.70", None),
    ("Desk lamp, LED, dimmable", "Lighting", "piece", "34.90", "With USB charging port."),
]

# Products sold for part of the time: the index in PRODUCTS -> (first day, last day).
AVAILABILITY = {
    21: (datetime.date(2025, 3, 1), None),          # desk organiser, new in 2025
    4: (None, datetime.date(2024, 6, 30)),          # rooibos vanilla, discontinued
}
# Products without a picture so far.
NO_PICTURE = {21, 36}

FIRST_DAY = datetime.date(2023, 1, 2)
LAST_DAY = datetime.date(2025, 12, 30)
AS_OF = datetime.date(2025, 12, 31)     # the day the data stands at: later shipments are open

CENT = Decimal("0.01")


def price_in(year, price):
    """Prices rose by 5 % a year; earlier years' prices are rounded to 5 cents."""
    p = Decimal(price)
    for _ in range(LAST_DAY.year - year):
        p = (p / Decimal("1.05") * 20).quantize(Decimal(1), rounding=ROUND_HALF_UP) / 20
    return p.quantize(CENT)


# ---------------------------------------------------------------------------------------------
# Pictures: simple drawings filled span by span at twice the size, averaged down to smooth the
# edges, written as 8-bit RGB PNGs.

PIC_W, PIC_H = 120, 90
SS = 2  # supersampling factor


class Canvas:
    def __init__(self, w, h, background):
        self.w, self.h = w, h
        self.px = bytearray(bytes(background) * (w * h))

    def span(self, y, x0, x1, colour):
        """Fills the pixels x0 <= x < x1 of row y."""
        if y < 0 or y >= self.h:
            return
        x0 = max(0, int(round(x0)))
        x1 = min(self.w, int(round(x1)))
        if x1 > x0:
            self.px[(y * self.w + x0) * 3:(y * self.w + x1) * 3] = bytes(colour) * (x1 - x0)

    def rect(self, x0, y0, x1, y1, colour):
        for y in range(max(0, int(y0)), min(self.h, int(y1))):
            self.span(y, x0, x1, colour)

    def ellipse(self, cx, cy, rx, ry, colour):
        for y in range(max(0, int(cy - ry)), min(self.h, int(cy + ry) + 1)):
            dy = (y + 0.5 - cy) / ry
            if dy * dy < 1:
                dx = rx * math.sqrt(1 - dy * dy)
                self.span(y, cx - dx, cx + dx, colour)

    def polygon(self, points, colour):
        ys = [p[1] for p in points]
        for y in range(max(0, int(min(ys))), min(self.h, int(max(ys)) + 1)):
            yc = y + 0.5
            xs = []
            n = len(points)
            for i in range(n):
                (xa, ya), (xb, yb) = points[i], points[(i + 1) % n]
                if (ya <= yc < yb) or (yb <= yc < ya):
                    xs.append(xa + (yc - ya) * (xb - xa) / (yb - ya))
            xs.sort()
            for k in range(0, len(xs) - 1, 2):
                self.span(y, xs[k], xs[k + 1], colour)

    def line(self, x0, y0, x1, y1, width, colour):
        """A thick straight line as a quadrilateral."""
        dx, dy = x1 - x0, y1 - y0
        length = math.sqrt(dx * dx + dy * dy)
        nx, ny = -dy / length * width / 2, dx / length * width / 2
        self.polygon([(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny),
                      (x0 - nx, y0 - ny)], colour)

    def reduced(self, f):
        """The canvas shrunk by the factor f, each pixel the mean of an f x f block."""
        w, h = self.w // f, self.h // f
        out = bytearray(w * h * 3)
        rows = [memoryview(self.px)[y * self.w * 3:(y + 1) * self.w * 3] for y in range(self.h)]
        n = f * f
        for y in range(h):
            src = rows[y * f:(y + 1) * f]
            o = y * w * 3
            for x in range(w * 3):
                c, ch = divmod(x, 3)
                s = 0
                for r in src:
                    base = c * f * 3 + ch
                    for k in range(f):
                        s += r[base + k * 3]
                out[o + x] = (s + n // 2) // n
        return w, h, bytes(out)


def shade(colour, factor):
    return tuple(max(0, min(255, int(c * factor))) for c in colour)


def png_bytes(w, h, rgb):
    def chunk(tag, data):
        return (struct.pack(">I", len(data)) + tag + data
                + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF))
    raw = b"".join(b"\x00" + rgb[y * w * 3:(y + 1) * w * 3] for y in range(h))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


PALETTE = [(200, 60, 50), (40, 110, 180), (50, 150, 90), (230, 160, 30), (130, 70, 160),
           (20, 150, 160), (210, 90, 140), (110, 90, 60), (90, 100, 110)]


def draw_product(kind, background, colour, variant):
    W, H = PIC_W * SS, PIC_H * SS
    c = Canvas(W, H, background)
    dark = shade(colour, 0.6)
    light = shade(colour, 1.35)
    # a soft floor shadow under every object
    c.ellipse(W * 0.5, H * 0.86, W * 0.30, H * 0.05, shade(background, 0.85))
    if kind == "cup":
        c.ellipse(W * 0.5, H * 0.82, W * 0.30, H * 0.07, shade(colour, 0.8))        # saucer
        c.ellipse(W * 0.66, H * 0.52, W * 0.11, H * 0.14, dark)                   # handle ring
        c.ellipse(W * 0.66, H * 0.52, W * 0.06, H * 0.08, background)
        c.polygon([(W * 0.30, H * 0.34), (W * 0.66, H * 0.34), (W * 0.61, H * 0.80),
                   (W * 0.35, H * 0.80)], colour)                                 # body
        c.ellipse(W * 0.48, H * 0.34, W * 0.18, H * 0.04, dark)                   # rim
        for k in range(2 + variant % 2):                                          # steam
            x = W * (0.40 + 0.08 * k)
            c.line(x, H * 0.26, x + W * 0.03, H * 0.16, W * 0.015, shade(background, 0.7))
            c.line(x + W * 0.03, H * 0.16, x, H * 0.07, W * 0.015, shade(background, 0.7))
    elif kind == "pan":
        c.line(W * 0.55, H * 0.55, W * 0.93, H * 0.30, H * 0.07, dark)            # handle
        c.ellipse(W * 0.40, H * 0.56, W * 0.28, H * 0.25, dark)
        c.ellipse(W * 0.40, H * 0.54, W * 0.24, H * 0.21, colour)
        c.ellipse(W * 0.36, H * 0.49, W * 0.08, H * 0.06, light)                  # gloss
    elif kind == "pencil":
        x0, y0, x1, y1 = W * 0.15, H * 0.78, W * 0.78, H * 0.22
        dx, dy = x1 - x0, y1 - y0
        length = math.sqrt(dx * dx + dy * dy)
        ux, uy = dx / length, dy / length
        nx, ny = -uy * H * 0.09, ux * H * 0.09

        def at(t, s):
            return (x0 + ux * t + nx * s, y0 + uy * t + ny * s)
        body_end = length * 0.78
        c.polygon([at(0, 1), at(body_end, 1), at(body_end, -1), at(0, -1)], colour)
        c.polygon([at(0, 0.33), at(body_end, 0.33), at(body_end, -0.33), at(0, -0.33)], light)
        c.polygon([at(body_end, 1), at(length, 0), at(body_end, -1)], (236, 204, 160))  # wood
        c.polygon([at(length * 0.93, 0.3), at(length, 0), at(length * 0.93, -0.3)], (40, 40, 40))
        c.polygon([at(-length * 0.10, 1), at(0, 1), at(0, -1), at(-length * 0.10, -1)],
                  (235, 140, 150))                                                 # eraser
    elif kind == "bottle":
        c.rect(W * 0.36, H * 0.36, W * 0.64, H * 0.84, colour)                    # body
        c.ellipse(W * 0.50, H * 0.36, W * 0.14, H * 0.05, colour)
        c.rect(W * 0.40, H * 0.50, W * 0.60, H * 0.70, (250, 250, 250))          # label
        c.rect(W * 0.42, H * 0.56, W * 0.58, H * 0.58, dark)
        c.rect(W * 0.42, H * 0.62, W * 0.54, H * 0.64, dark)
        c.rect(W * 0.45, H * 0.20, W * 0.55, H * 0.34, dark)                      # neck
        c.polygon([(W * 0.42, H * 0.12), (W * 0.62, H * 0.12), (W * 0.66, H * 0.20),
                   (W * 0.42, H * 0.20)], (70, 70, 70))                           # trigger head
        c.line(W * 0.46, H * 0.21, W * 0.40, H * 0.33, W * 0.02, (70, 70, 70))
    elif kind == "flower":
        c.rect(W * 0.485, H * 0.30, W * 0.515, H * 0.62, (60, 130, 60))           # stem
        c.ellipse(W * 0.42, H * 0.48, W * 0.07, H * 0.04, (70, 150, 70))         # leaves
        c.ellipse(W * 0.58, H * 0.42, W * 0.07, H * 0.04, (70, 150, 70))
        petals = 5 + variant % 3
        for k in range(petals):
            a = 6.283185307179586 * k / petals
            c.ellipse(W * 0.5 + W * 0.08 * _cos(a), H * 0.26 + H * 0.11 * _sin(a),
                      W * 0.06, H * 0.08, colour)
        c.ellipse(W * 0.5, H * 0.26, W * 0.045, H * 0.06, (245, 200, 40))
        c.polygon([(W * 0.34, H * 0.62), (W * 0.66, H * 0.62), (W * 0.61, H * 0.86),
                   (W * 0.39, H * 0.86)], (196, 102, 60))                          # pot
        c.rect(W * 0.32, H * 0.60, W * 0.68, H * 0.66, (170, 84, 48))
    elif kind == "bulb":
        c.ellipse(W * 0.5, H * 0.40, W * 0.17, H * 0.25, colour)                  # glass
        c.ellipse(W * 0.45, H * 0.32, W * 0.05, H * 0.07, light)
        c.polygon([(W * 0.40, H * 0.56), (W * 0.60, H * 0.56), (W * 0.57, H * 0.66),
                   (W * 0.43, H * 0.66)], colour)
        for k in range(3):                                                        # screw base
            y = H * (0.66 + 0.045 * k)
            c.rect(W * 0.43, y, W * 0.57, y + H * 0.035, (150, 150, 150))
        c.ellipse(W * 0.5, H * 0.81, W * 0.04, H * 0.025, (60, 60, 60))
        for k in range(5):                                                        # rays
            a = 3.14159265 * (1.1 + 0.2 * k)
            c.line(W * 0.5 + W * 0.22 * _cos(a), H * 0.40 + H * 0.31 * _sin(a),
                   W * 0.5 + W * 0.29 * _cos(a), H * 0.40 + H * 0.40 * _sin(a),
                   W * 0.015, shade(colour, 0.8))
    # a thin frame
    frame = shade(background, 0.75)
    c.rect(0, 0, W, SS, frame)
    c.rect(0, H - SS, W, H, frame)
    c.rect(0, 0, SS, H, frame)
    c.rect(W - SS, 0, W, H, frame)
    return png_bytes(*c.reduced(SS))


def _cos(a):
    # Taylor series with range reduction: the same digits everywhere, no libm differences.
    return _sin(a + 1.5707963267948966)


def _sin(a):
    two_pi = 6.283185307179586
    a = a - two_pi * int(a / two_pi)
    if a > 3.141592653589793:
        a -= two_pi
    if a < -3.141592653589793:
        a += two_pi
    term, s, k = a, a, 1
    while abs(term) > 1e-12:
        term *= -a * a / ((2 * k) * (2 * k + 1))
        s += term
        k += 1
    return s


def make_products(rng):
    products = []
    for i, (name, category, unit, price, description) in enumerate(PRODUCTS):
        tax, kind, background = CATEGORIES[category]
        colour = PALETTE[(i * 5 + len(name)) % len(PALETTE)]
        picture = None if i in NO_PICTURE else draw_product(kind, background, colour, i)
        available_to = AVAILABILITY.get(i, (None, None))[1]
        products.append({
            "product_id": i + 1,
            "sku": "KM-%d" % (1001 + i),
            "name": name,
            "category": category,
            "unit": unit,
            "unit_price": Decimal(price),
            "tax_rate": tax,
            "units_in_stock": 0 if available_to else rng.between(0, 400),
            "discontinued": 1 if available_to else 0,
            "description": description,
            "picture": picture,
        })
    return products


# ---------------------------------------------------------------------------------------------
# Orders and order lines

NOTES = ["Please deliver before 10 a.m.", "Bitte beim Nachbarn abgeben.",
         "Livraison par l'entrée de service.", "Entregar en la recepción.",
         "Доставка до обіду, будь ласка.", "Proszę dzwonić przed dostawą.",
         "Gift wrapping, please.", "Rechnung bitte per Post."]


def make_orders(rng, customers, products):
    # A few customers order often, most now and then; the last ones registered recently and
    # have not ordered yet.
    active = customers[:-5]
    weights = [max(1, 4000 // (k + 3)) for k in range(len(active))]
    # shuffle which customers are the busy ones, so they are spread over the countries
    busy_first = list(active)
    for k in range(len(busy_first) - 1, 0, -1):
        j = rng.below(k + 1)
        busy_first[k], busy_first[j] = busy_first[j], busy_first[k]

    # cheap products sell more often
    prod_weights = [max(1, int(4000 / (float(p["unit_price"]) + 8))) for p in products]

    orders, lines = [], []
    seq_in_year = {}
    day = FIRST_DAY
    while day <= LAST_DAY:
        if day.weekday() < 5:
            # more orders in autumn and before Christmas, fewer in August; slow growth
            month_factor = {8: 6, 10: 12, 11: 14, 12: 13}.get(day.month, 10)
            growth = 10 + 2 * (day.year - FIRST_DAY.year)
            expected = 13 * month_factor * growth // 100   # tenths of an order
            n = expected // 10 + (1 if rng.below(10) < expected % 10 else 0)
            if rng.chance(25):
                n += rng.between(-1, 1)
            for _ in range(max(0, n)):
                cust = rng.weighted(busy_first, weights)
                seq_in_year[day.year] = seq_in_year.get(day.year, 0) + 1
                order_id = len(orders) + 1
                net = Decimal(0)
                available = [p for k, p in enumerate(products)
                             if (AVAILABILITY.get(k, (None, None))[0] or day) <= day
                             and day <= (AVAILABILITY.get(k, (None, None))[1] or day)]
                avail_w = [prod_weights[p["product_id"] - 1] for p in available]
                count = rng.weighted([1, 2, 3, 4, 5, 6, 7, 9, 12], [14, 22, 22, 16, 10, 7, 4, 3, 2])
                chosen = []
                while len(chosen) < min(count, len(available)):
                    p = rng.weighted(available, avail_w)
                    if p not in chosen:
                        chosen.append(p)
                for line_no, p in enumerate(chosen, 1):
                    price = price_in(day.year, p["unit_price"])
                    if price >= 50:
                        qty = rng.weighted([1, 2, 3, 5], [60, 25, 10, 5])
                    elif price >= 10:
                        qty = rng.weighted([1, 2, 3, 4, 5, 6, 10, 12, 20], [25, 20, 12, 8, 10, 6, 8, 6, 5])
                    else:
                        qty = rng.weighted([1, 2, 5, 10, 12, 20, 24, 50, 100], [10, 12, 14, 16, 10, 14, 8, 10, 6])
                    discount = Decimal("0.00")
                    if qty >= 50:
                        discount = Decimal("0.10")
                    elif qty >= 20:
                        discount = Decimal("0.05")
                    if rng.chance(3):
                        discount = Decimal("0.15")   # promotion
                    amount = (qty * price * (1 - discount)).quantize(CENT, rounding=ROUND_HALF_UP)
                    net += amount
                    lines.append({"order_id": order_id, "line_no": line_no,
                                  "product_id": p["product_id"], "quantity": qty,
                                  "unit_price": price, "discount": discount})
                cc = cust["country_code"]
                if net >= 250:
                    freight = Decimal("0.00")
                elif cc == "DE":
                    freight = Decimal("4.90")
                elif cc in ("CH", "GB", "UA"):
                    freight = Decimal("19.90")
                else:
                    freight = Decimal("9.90")
                status = "shipped"
                shipped = day + datetime.timedelta(days=rng.between(1, 6))
                if shipped.weekday() >= 5:
                    shipped += datetime.timedelta(days=7 - shipped.weekday())
                if rng.chance(2):
                    status, shipped = "cancelled", None
                elif shipped > AS_OF:
                    status, shipped = "open", None
                orders.append({
                    "order_id": order_id,
                    "order_no": "%d-%05d" % (day.year, seq_in_year[day.year]),
                    "customer_id": cust["customer_id"],
                    "order_date": day,
                    "shipped_date": shipped,
                    "status": status,
                    "payment_terms": cust["payment_terms"],
                    "freight": freight,
                    "note": rng.pick(NOTES) if rng.chance(4) else None,
                })
        day += datetime.timedelta(days=1)
    return orders, lines


def customer_since(rng, customers, orders):
    first = {}
    for o in orders:
        first.setdefault(o["customer_id"], o["order_date"])
    for c in customers:
        d = first.get(c["customer_id"])
        if d is None:
            # registered lately, no order yet
            c["customer_since"] = LAST_DAY - datetime.timedelta(days=rng.between(3, 60))
        else:
            c["customer_since"] = d - datetime.timedelta(days=rng.between(0, 400))


# ---------------------------------------------------------------------------------------------
# The database

SCHEMA = """
CREATE TABLE customers (
  customer_id    INTEGER PRIMARY KEY,
  customer_no    VARCHAR(10) NOT NULL UNIQUE,
  company        VARCHAR(60),
  contact_name   VARCHAR(60) NOT NULL,
  street         VARCHAR(60) NOT NULL,
  postal_code    VARCHAR(10) NOT NULL,
  city           VARCHAR(40) NOT NULL,
  region         VARCHAR(40),
  country        VARCHAR(40) NOT NULL,
  country_code   CHAR(2) NOT NULL,
  phone          VARCHAR(24),
  email          VARCHAR(80),
  customer_since DATE NOT NULL,
  credit_limit   DECIMAL(10,2)
);

CREATE TABLE products (
  product_id     INTEGER PRIMARY KEY,
  sku            VARCHAR(12) NOT NULL UNIQUE,
  name           VARCHAR(60) NOT NULL,
  category       VARCHAR(30) NOT NULL,
  unit           VARCHAR(10) NOT NULL,
  unit_price     DECIMAL(10,2) NOT NULL,
  tax_rate       DECIMAL(4,2) NOT NULL,
  units_in_stock INTEGER NOT NULL,
  discontinued   BOOLEAN NOT NULL DEFAULT 0,
  description    VARCHAR(200),
  picture        BLOB
);

CREATE TABLE orders (
  order_id       INTEGER PRIMARY KEY,
  order_no       VARCHAR(12) NOT NULL UNIQUE,
  customer_id    INTEGER NOT NULL REFERENCES customers (customer_id),
  order_date     DATE NOT NULL,
  shipped_date   DATE,
  status         VARCHAR(10) NOT NULL,
  payment_terms  VARCHAR(20) NOT NULL,
  freight        DECIMAL(10,2) NOT NULL,
  note           VARCHAR(200)
);
CREATE INDEX orders_customer ON orders (customer_id);
CREATE INDEX orders_date ON orders (order_date);

CREATE TABLE order_lines (
  order_id       INTEGER NOT NULL REFERENCES orders (order_id),
  line_no        INTEGER NOT NULL,
  product_id     INTEGER NOT NULL REFERENCES products (product_id),
  quantity       INTEGER NOT NULL,
  unit_price     DECIMAL(10,2) NOT NULL,
  discount       DECIMAL(4,2) NOT NULL DEFAULT 0,
  PRIMARY KEY (order_id, line_no)
);
CREATE INDEX order_lines_product ON order_lines (product_id);

-- One row per order line with its order, customer and product; amount is the line's net
-- amount after discount, rounded to cents.
CREATE VIEW order_line_details AS
SELECT ol.order_id, ol.line_no, o.order_no, o.order_date, o.status,
       o.customer_id, c.customer_no, COALESCE(c.company, c.contact_name) AS customer_name,
       c.city, c.country,
       ol.product_id, p.sku, p.name AS product_name, p.category,
       ol.quantity, ol.unit_price, ol.discount, p.tax_rate,
       ROUND(ol.quantity * ol.unit_price * (1 - ol.discount), 2) AS amount
FROM order_lines ol
JOIN orders o ON o.order_id = ol.order_id
JOIN customers c ON c.customer_id = o.customer_id
JOIN products p ON p.product_id = ol.product_id;

-- One row per order: net amount of its lines, the tax on them, freight and the total.
CREATE VIEW order_totals AS
SELECT o.order_id, o.order_no, o.order_date, o.shipped_date, o.status, o.customer_id,
       COUNT(*) AS line_count,
       ROUND(SUM(ROUND(ol.quantity * ol.unit_price * (1 - ol.discount), 2)), 2) AS net_amount,
       ROUND(SUM(ROUND(ol.quantity * ol.unit_price * (1 - ol.discount), 2) * p.tax_rate), 2) AS tax_amount,
       o.freight,
       ROUND(SUM(ROUND(ol.quantity * ol.unit_price * (1 - ol.discount), 2)), 2)
         + ROUND(SUM(ROUND(ol.quantity * ol.unit_price * (1 - ol.discount), 2) * p.tax_rate), 2)
         + o.freight AS total_amount
FROM orders o
JOIN order_lines ol ON ol.order_id = o.order_id
JOIN products p ON p.product_id = ol.product_id
GROUP BY o.order_id;

-- The example report templates, stored in the database: the repository of reports kept in a
-- table (ReportContent holds the template file's bytes).
CREATE TABLE reports (
  ID             INTEGER PRIMARY KEY,
  Name           VARCHAR(80) NOT NULL UNIQUE,
  ReportContent  BLOB NOT NULL
);

-- The postal address of every customer as separate lines and as one block of lines, the way
-- the post wants it in the customer's country (the country line only abroad).
CREATE VIEW customer_addresses AS
SELECT customer_id, customer_no,
       COALESCE(company, contact_name) AS addressee,
       CASE WHEN company IS NULL THEN NULL ELSE contact_name END AS attention,
       street,
       CASE WHEN country_code = 'GB' THEN city || ' ' || postal_code
            ELSE postal_code || ' ' || city END AS town_line,
       country,
       COALESCE(company || char(10), '') || contact_name || char(10) || street || char(10) ||
       CASE WHEN country_code = 'GB' THEN city || char(10) || postal_code
            ELSE postal_code || ' ' || city END ||
       CASE WHEN country_code = 'DE' THEN '' ELSE char(10) || upper(country) END AS address_block
FROM customers;
"""


def cents(d):
    """A decimal amount as SQLite stores a DECIMAL column: a float (or an integer when whole)."""
    return None if d is None else float(d)


def read_templates(folder):
    """The example report templates of a folder as (name, bytes), in name order."""
    names = sorted(n for n in os.listdir(folder) if n.lower().endswith(".dtt")) if os.path.isdir(folder) else []
    result = []
    for name in names:
        with open(os.path.join(folder, name), "rb") as f:
            result.append((os.path.splitext(name)[0], f.read()))
    return result


def write_database(path, customers, products, orders, lines, templates=()):
    con = sqlite3.connect(path, isolation_level=None)
    try:
        con.execute("PRAGMA page_size = 4096")
        con.execute("PRAGMA journal_mode = DELETE")
        con.execute("PRAGMA user_version = 1")
        con.executescript(SCHEMA)
        con.execute("BEGIN")
        con.executemany(
            "INSERT INTO customers VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
            [(c["customer_id"], c["customer_no"], c["company"], c["contact_name"], c["street"],
              c["postal_code"], c["city"], c["region"], c["country"], c["country_code"],
              c["phone"], c["email"], c["customer_since"].isoformat(), cents(c["credit_limit"]))
             for c in customers])
        con.executemany(
            "INSERT INTO products VALUES (?,?,?,?,?,?,?,?,?,?,?)",
            [(p["product_id"], p["sku"], p["name"], p["category"], p["unit"],
              cents(p["unit_price"]), cents(p["tax_rate"]), p["units_in_stock"],
              p["discontinued"], p["description"], p["picture"]) for p in products])
        con.executemany(
            "INSERT INTO orders VALUES (?,?,?,?,?,?,?,?,?)",
            [(o["order_id"], o["order_no"], o["customer_id"], o["order_date"].isoformat(),
              o["shipped_date"].isoformat() if o["shipped_date"] else None, o["status"],
              o["payment_terms"], cents(o["freight"]), o["note"]) for o in orders])
        con.executemany(
            "INSERT INTO order_lines VALUES (?,?,?,?,?,?)",
            [(l["order_id"], l["line_no"], l["product_id"], l["quantity"],
              cents(l["unit_price"]), cents(l["discount"])) for l in lines])
        con.executemany(
            "INSERT INTO reports (ID, Name, ReportContent) VALUES (?,?,?)",
            [(i + 1, name, data) for i, (name, data) in enumerate(templates)])
        con.execute("COMMIT")
        con.execute("VACUUM")
        problems = con.execute("PRAGMA foreign_key_check").fetchall()
        if problems:
            raise RuntimeError("foreign key violations: %r" % problems[:5])
    finally:
        con.close()


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    out = os.path.abspath(argv[1]) if len(argv) > 1 else os.path.join(here, "kestrimund.sqlite")
    rng = Rng(20230102)
    customers = make_customers(rng, 160)
    products = make_products(rng)
    orders, lines = make_orders(rng, customers, products)
    customer_since(rng, customers, orders)

    tmp = out + ".tmp"
    for leftover in (tmp, tmp + "-journal"):
        if os.path.exists(leftover):
            os.remove(leftover)
    try:
        templates = read_templates(os.path.join(here, "reports"))
        write_database(tmp, customers, products, orders, lines, templates)
        os.replace(tmp, out)
    except BaseException:
        if os.path.exists(tmp):
            os.remove(tmp)
        raise
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
