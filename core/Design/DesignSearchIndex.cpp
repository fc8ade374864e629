/*
 * Turns documents into weighted term counts and ranks them against a query. Document text and
 * query words go through the same folding, splitting and stemming, so both sides meet on identical
 * terms. A rebuild stores one posting per term and document, holding the document's ordinal; that
 * ordinal also indexes the document and length vectors, so the three must be filled together. A
 * search drops stop words, sums the term scores per ordinal and returns copies of the best
 * documents.
 */
#include "core/Design/DesignSearchIndex.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

namespace mirovanti {

namespace {

// Martin Porter's reference stemmer, on a lower-case a-z word.
class Porter {
public:
    // The word is moved into b before k is computed, because b is declared first; k must therefore
    // be read from b, not from the parameter.
    explicit Porter(std::string word)
        : b(std::move(word))
        , k(int(b.size()) - 1)
    {
    }

    std::string run()
    {
        // Words of one or two letters are left whole.
        if (k > 1) {
            step1ab();
            // The first step can leave a single letter ("aed" becomes "a"), and the later steps
            // look at the letter before the last.
            if (k > 0) {
                step1c();
                step2();
                step3();
                step4();
                step5();
            }
        }
        // Letters behind k are leftovers of removed suffixes, since most steps shorten the word by
        // moving k alone.
        return b.substr(0, size_t(k + 1));
    }

private:
    // A y counts as a consonant at the start or after a vowel, and as a vowel after a consonant:
    // in "toy" it is a consonant, in "sky" a vowel.
    bool cons(int i) const
    {
        switch (b[size_t(i)]) {
        case 'a': case 'e': case 'i': case 'o': case 'u': return false;
        case 'y': return i == 0 ? true : !cons(i - 1);
        default: return true;
        }
    }
    // The measure of b[0..j].
    int m() const
    {
        // Skips the leading consonants, then adds one each time a run of vowels is followed by a
        // consonant. For "button" the runs are b, u, tt, o, n, which gives 2; a j of -1 gives 0.
        int n = 0;
        int i = 0;
        for (;;) {
            if (i > j)
                return n;
            if (!cons(i))
                break;
            ++i;
        }
        ++i;
        for (;;) {
            for (;;) {
                if (i > j)
                    return n;
                if (cons(i))
                    break;
                ++i;
            }
            ++i;
            ++n;
            for (;;) {
                if (i > j)
                    return n;
                if (!cons(i))
                    break;
                ++i;
            }
            ++i;
        }
    }
    bool vowelInStem() const
    {
        for (int i = 0; i <= j; ++i)
            if (!cons(i))
                return true;
        return false;
    }
    bool doublec(int at) const { return at >= 1 && b[size_t(at)] == b[size_t(at - 1)] && cons(at); }
    // True for consonant, vowel, consonant ending at i, unless the last letter is w, x or y: "hid"
    // qualifies and "box" does not. It marks short stems that keep or regain a final e.
    bool cvc(int i) const
    {
        if (i < 2 || !cons(i) || cons(i - 1) || !cons(i - 2))
            return false;
        const char ch = b[size_t(i)];
        return ch != 'w' && ch != 'x' && ch != 'y';
    }
    // A match sets j to the last letter before the suffix, or to -1 when the suffix is the whole
    // word. A failed match leaves j alone, and step1ab relies on that.
    bool ends(const char* s)
    {
        const int length = int(std::char_traits<char>::length(s));
        // The length test comes first, so the start position cannot go below zero.
        if (length > k + 1 || b.compare(size_t(k - length + 1), size_t(length), s) != 0)
            return false;
        j = k - length;
        return true;
    }
    void setto(const char* s)
    {
        const int length = int(std::char_traits<char>::length(s));
        b.replace(size_t(j + 1), size_t(k - j), s);
        k = j + length;
    }
    // Depends on j from the ends call just before it; the suffix stays when nothing measurable
    // precedes it.
    void r(const char* s)
    {
        if (m() > 0)
            setto(s);
    }

    void step1ab()
    {
        // Plural endings: "classes" becomes "class", "queries" becomes "queri", and "class" keeps
        // its double s.
        if (b[size_t(k)] == 's') {
            if (ends("sses"))
                k -= 2;
            else if (ends("ies"))
                setto("i");
            else if (b[size_t(k - 1)] != 's')
                --k;
        }
        if (ends("eed")) {
            if (m() > 0)
                --k;
        } else if ((ends("ed") || ends("ing")) && vowelInStem()) {
            // The suffix is cut here and the stem repaired below, so "created" passes through
            // "creat" to "create". "sing" never gets this far, as "s" holds no vowel.
            k = j;
            if (ends("at"))
                setto("ate");
            else if (ends("bl"))
                setto("ble");
            else if (ends("iz"))
                setto("ize");
            else if (doublec(k)) {
                // One of the doubled letters goes, so "padding" gives "pad"; l, s and z get it
                // back, so "filling" gives "fill".
                --k;
                const char ch = b[size_t(k)];
                if (ch == 'l' || ch == 's' || ch == 'z')
                    ++k;
            } else if (m() == 1 && cvc(k)) {
                // Here j still equals k, so the measure covers the whole stem. "hiding" is cut to
                // "hid" and becomes "hide", while "loading" stays "load".
                setto("e");
            }
        }
    }
    void step1c()
    {
        // Lets "query" meet "queries" at "queri"; "sky" keeps its y because "sk" has no vowel.
        if (ends("y") && vowelInStem())
            b[size_t(k)] = 'i';
    }
    void step2()
    {
        if (k < 1)
            return;
        // The letter before the last selects the few suffixes worth comparing. The first match
        // ends the search even if r changes nothing, so longer suffixes must stand before shorter
        // ones: "rational" matches "ational" with measure 0 and is never tried against "tional".
        switch (b[size_t(k - 1)]) {
        case 'a':
            if (ends("ational")) { r("ate"); break; }
            if (ends("tional")) { r("tion"); break; }
            break;
        case 'c':
            if (ends("enci")) { r("ence"); break; }
            if (ends("anci")) { r("ance"); break; }
            break;
        case 'e':
            if (ends("izer")) { r("ize"); break; }
            break;
        case 'l':
            if (ends("bli")) { r("ble"); break; }
            if (ends("alli")) { r("al"); break; }
            if (ends("entli")) { r("ent"); break; }
            if (ends("eli")) { r("e"); break; }
            if (ends("ousli")) { r("ous"); break; }
            break;
        case 'o':
            if (ends("ization")) { r("ize"); break; }
            if (ends("ation")) { r("ate"); break; }
            if (ends("ator")) { r("ate"); break; }
            break;
        case 's':
            if (ends("alism")) { r("al"); break; }
            if (ends("iveness")) { r("ive"); break; }
            if (ends("fulness")) { r("ful"); break; }
            if (ends("ousness")) { r("ous"); break; }
            break;
        case 't':
            if (ends("aliti")) { r("al"); break; }
            if (ends("iviti")) { r("ive"); break; }
            if (ends("biliti")) { r("ble"); break; }
            break;
        case 'g':
            if (ends("logi")) { r("log"); break; }
            break;
        default: break;
        }
    }
    void step3()
    {
        // Selects by the last letter instead. An empty replacement deletes the suffix, as in
        // "darkness" to "dark".
        switch (b[size_t(k)]) {
        case 'e':
            if (ends("icate")) { r("ic"); break; }
            if (ends("ative")) { r(""); break; }
            if (ends("alize")) { r("al"); break; }
            break;
        case 'i':
            if (ends("iciti")) { r("ic"); break; }
            break;
        case 'l':
            if (ends("ical")) { r("ic"); break; }
            if (ends("ful")) { r(""); break; }
            break;
        case 's':
            if (ends("ness")) { r(""); break; }
            break;
        default: break;
        }
    }
    void step4()
    {
        if (k < 1)
            return;
        // A break leads to the shared measure test below, a return leaves the word alone. Order
        // matters again: "element" matches "ement" first, whose stem "el" measures 1, so it stays
        // whole and "ent" is not tried.
        switch (b[size_t(k - 1)]) {
        case 'a': if (ends("al")) break; return;
        case 'c': if (ends("ance")) break; if (ends("ence")) break; return;
        case 'e': if (ends("er")) break; return;
        case 'i': if (ends("ic")) break; return;
        case 'l': if (ends("able")) break; if (ends("ible")) break; return;
        case 'n':
            if (ends("ant")) break;
            if (ends("ement")) break;
            if (ends("ment")) break;
            if (ends("ent")) break;
            return;
        case 'o':
            // The stem must end in s or t: "selection" becomes "select", but "champion" is kept.
            // The test of j covers the bare word "ion".
            if (ends("ion") && j >= 0 && (b[size_t(j)] == 's' || b[size_t(j)] == 't')) break;
            if (ends("ou")) break;
            return;
        case 's': if (ends("ism")) break; return;
        case 't': if (ends("ate")) break; if (ends("iti")) break; return;
        case 'u': if (ends("ous")) break; return;
        case 'v': if (ends("ive")) break; return;
        case 'z': if (ends("ize")) break; return;
        default: return;
        }
        if (m() > 1)
            k = j;
    }
    void step5()
    {
        // No suffix was matched here, so j is set by hand to measure the whole word.
        j = k;
        if (b[size_t(k)] == 'e') {
            // "module" measures 2 and loses its e; "theme" measures 1 and keeps it, because "them"
            // ends in consonant, vowel, consonant.
            const int a = m();
            if (a > 1 || (a == 1 && !cvc(k - 1)))
                --k;
        }
        // "install" measures 2 and becomes "instal"; "scroll" measures 1 and keeps both letters.
        if (b[size_t(k)] == 'l' && doublec(k) && m() > 1)
            --k;
    }

    std::string b;
    int k;
    int j = 0;
};

bool isAlphanumeric(QChar c)
{
    // Marks count as part of a word, so an accent stored as a separate character does not split
    // unfolded text.
    return c.isLetterOrNumber() || c.isMark();
}

// Case and accents dropped, then split at every run of anything else.
QStringList pieces(const QString& text, bool fold)
{
    QString folded = text;
    if (fold) {
        // Decomposing first separates an accent from its letter, which lets the next line remove
        // it.
        folded = text.normalized(QString::NormalizationForm_D);
        folded.removeIf([](QChar c) { return c.isMark(); });
        folded = folded.toCaseFolded();
    }
    folded = folded.toLower();
    QStringList out;
    QString current;
    for (const QChar c : folded) {
        if (isAlphanumeric(c)) {
            current += c;
        } else if (!current.isEmpty()) {
            out.append(current);
            current.clear();
        }
    }
    if (!current.isEmpty())
        out.append(current);
    return out;
}

QStringList stemmedTokens(const QString& text, QHash<QString, QString>& cache)
{
    // Repeated words stay repeated, since replace counts occurrences from this list.
    QStringList tokens;
    for (const QString& piece : pieces(text, true)) {
        auto cached = cache.find(piece);
        if (cached == cache.end())
            cached = cache.insert(piece, DesignSearchIndex::stem(piece));
        tokens.append(*cached);
    }
    return tokens;
}

const QStringList& stopWords()
{
    static const QStringList words {"the", "a",    "an",  "to", "how", "in",   "on",    "of",   "and", "or",   "with", "for",
                                    "is",  "it",   "do",  "can", "i",  "make", "use",   "using", "what", "when", "my"};
    return words;
}

} // namespace

QString DesignSearchIndex::stem(const QString& piece)
{
    const QByteArray bytes = piece.toUtf8();
    // Also turns away digits and non-ASCII bytes, whether char is signed or not, so the stemmer
    // sees plain letters and Latin-1 suffices for its result.
    if (bytes.size() < 3 || std::any_of(bytes.begin(), bytes.end(), [](char c) { return c < 'a' || c > 'z'; }))
        return piece;
    return QString::fromLatin1(Porter(bytes.toStdString()).run());
}

QStringList DesignSearchIndex::tokens(const QString& text)
{
    QHash<QString, QString> cache;
    return stemmedTokens(text, cache);
}

void DesignSearchIndex::replace(std::vector<Document> documents, double titleWeight, double tagsWeight)
{
    m_documents = std::move(documents);
    m_postings.clear();
    m_lengths.clear();
    // Shared by all documents of the rebuild, so a recurring word is stemmed once.
    QHash<QString, QString> cache;
    qint64 total = 0;
    for (int ordinal = 0; ordinal < int(m_documents.size()); ++ordinal) {
        const Document& document = m_documents[size_t(ordinal)];
        std::map<QString, double> counts;
        int length = 0;
        for (const auto& [field, weight] : {std::pair {&document.title, titleWeight}, std::pair {&document.body, 1.0},
                                            std::pair {&document.tags, tagsWeight}}) {
            const QStringList terms = stemmedTokens(*field, cache);
            // The length counts plain tokens while frequencies are weighted: with a title weight
            // of 3, a word once in the title and once in the body adds 2 to the length and has
            // frequency 4.
            length += int(terms.size());
            for (const QString& term : terms)
                counts[term] += weight;
        }
        m_lengths.push_back(length);
        total += length;
        for (const auto& [term, frequency] : counts)
            m_postings[term].push_back({ordinal, frequency});
    }
    // The floor of 1 keeps search from dividing by zero for an empty corpus or one without words.
    m_averageLength = std::max(double(total) / double(std::max<size_t>(m_documents.size(), 1)), 1.0);
}

std::vector<DesignSearchIndex::Hit> DesignSearchIndex::search(const QString& query, const std::optional<QString>& library,
                                                              const std::optional<QString>& kind, int limit) const
{
    QStringList kept;
    // Accents are kept for the stop-word test, so "ín" is not taken for "in"; tokens folds it
    // afterwards. Duplicates are compared before stemming, so "button buttons" yields the term
    // "button" twice and it scores twice.
    for (const QString& word : pieces(query, false))
        if (word.size() >= 2 && !stopWords().contains(word) && !kept.contains(word))
            kept.append(word);
    QStringList terms;
    for (const QString& word : kept)
        terms += tokens(word);
    std::map<int, double> scores;
    const double documentCount = double(m_documents.size());
    for (const QString& term : terms) {
        const auto postings = m_postings.constFind(term);
        if (postings == m_postings.cend())
            continue;
        // Counted over the whole corpus, before the filters, so a term weighs the same in a
        // filtered search.
        const double df = double(postings->size());
        // With 10 documents, a term found in 2 gives log(8.5 / 2.5), about 1.22. One found in 8
        // would go negative and gets the floor, so its documents still appear.
        const double idf = std::max(std::log((documentCount - df + 0.5) / (df + 0.5)), 0.000001);
        for (const Posting& posting : *postings) {
            const Document& document = m_documents[size_t(posting.ordinal)];
            if ((library && *library != document.library) || (kind && *kind != document.kind))
                continue;
            const double length = m_lengths[size_t(posting.ordinal)];
            const double boost = document.library == u"guide" ? 1.6 : 1.0;
            // At average length a frequency of 1 gives a factor of 1 and a frequency of 4 about
            // 1.69; the factor stays below 2.2 however often the term occurs.
            scores[posting.ordinal] += idf * (posting.frequency * 2.2)
                / (posting.frequency + 1.2 * (0.25 + 0.75 * length / m_averageLength)) * boost;
        }
    }
    std::vector<std::pair<int, double>> ranked(scores.begin(), scores.end());
    // The map yields ordinals in ascending order and the stable sort preserves it for equal
    // scores.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    const size_t wanted = std::min<size_t>({size_t(std::max(limit, 1)), ranked.size(), 30});
    std::vector<Hit> hits;
    for (size_t i = 0; i < wanted; ++i)
        hits.push_back({m_documents[size_t(ranked[i].first)], ranked[i].second});
    return hits;
}

} // namespace mirovanti
