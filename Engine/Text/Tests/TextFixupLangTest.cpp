/*
 * Runs texts with bracketed tags through the fix-up step and compares the results for French,
 * German, Italian, Spanish and Korean. Each row holds a language number, the tagged text and the
 * expected text, and Check feeds the rows to Fix one by one. Article tags look ahead to markers
 * and the next word, while ending tags and Korean particles look back at the text before them.
 */
#include "Engine/Text/Tests/TextTestFixture.h"

using namespace TextTesting;

namespace TextFixupLangTestLocal {

namespace {

class TextFixupLangTest : public TextTest {
protected:
    // A mismatch does not stop the loop, so one run reports each failing row, printed in full.
    void Check(const std::vector<FixupCase>& cases) {
        for (const FixupCase& c : cases)
            EXPECT_EQ(std::u16string(c.expected), Fix(c.language, c.text)) << ::testing::PrintToString(c);
    }
};

// A vowel gives l' without a gender marker, but livre without one gets both forms, le(la). The
// marker [proper] turns the indefinite article into the definite one, and [u] removes the article
// with its space. Plural [x] only appends, so cheva becomes chevax, while [al] turns the ending al
// into aux; after [sing] the ending tag just disappears.
TEST_F(TextFixupLangTest, FrenchArticlesFollowGenderNumberAndTheNextWord) {
    Check({
        {2, u"[le] arbre", u"l'arbre"},
        {2, u"[le] [f]maison", u"la maison"},
        {2, u"[le] [pm]amis", u"les amis"},
        {2, u"[le] livre", u"le(la) livre"},
        {2, u"[un] [proper][m]Paul", u"le Paul"},
        {2, u"[un] [m]chat", u"un chat"},
        {2, u"[un] [f]chatte", u"une chatte"},
        {2, u"[un] chose", u"un(e) chose"},
        {2, u"[un] 2[plur] [m]chats", u"des 2 chats"},
        {2, u"[un] [u]eau", u"eau"},
        {2, u"2[plur] chat[s] et cheva[x]", u"2 chats et chevax"},
        {2, u"2[plur] cheval[al]", u"2 chevaux"},
        {2, u"1[sing] cheval[al]", u"1 cheval"},
    });
}

// The tag names the case and the markers choose the form. Number outranks gender: [der] before
// 3[plur] [m] gives die, not der. A plural [ein] leaves no article at all. One 2[plur] governs all
// five endings that follow it.
TEST_F(TextFixupLangTest, GermanArticlesFollowCaseGenderAndNumber) {
    Check({
        {3, u"[den] [m]Schild", u"den Schild"},
        {3, u"[den] [n]Schild", u"das Schild"},
        {3, u"[ein] [pf]Frauen", u"Frauen"},
        {3, u"[ein] [proper][m]Hans", u"der Hans"},
        {3, u"[dem] [f]Frau", u"der Frau"},
        {3, u"[des] [pm]Hunde", u"der Hunde"},
        {3, u"[der] 3[plur] [m]Hunde", u"die 3 Hunde"},
        {3, u"[einem] [m]Mann", u"einem Mann"},
        {3, u"[eines] [f]Frau", u"einer Frau"},
        {3, u"[der] [u]Wasser", u"Wasser"},
        {3, u"2[plur] Hund[e], Frau[en], Kind[er], Auto[s], Katze[n]",
         u"2 Hunde, Frauen, Kinder, Autos, Katzen"},
        {3, u"1[sing] Hund[e]", u"1 Hund"},
    });
}

TEST_F(TextFixupLangTest, GermanMarkersAfterTheNounAreNotFound) {
    // Schild[m] stands after a word, where no marker row is; the article falls back to neuter.
    EXPECT_EQ(u"das Schild[m]", Fix(3, u"[den] Schild[m]"));
}

// The sound decides between the masculine forms: st, gn, ps, z and i before a vowel take lo, while
// other vowels and h take l'. With no word after it, [un] vanishes but the space before it stays.
// Plural endings replace the last letter, so Libro[i] becomes Libri and amica[hi] becomes amichi;
// [_] only removes it, leaving gatt.
TEST_F(TextFixupLangTest, ItalianArticlesFollowTheSoundOfTheNextWord) {
    Check({
        {4, u"[il] [m]studente", u"lo studente"},
        {4, u"[il] [m]amico", u"l'amico"},
        {4, u"[il] [pm]amici", u"gli amici"},
        {4, u"[il] [m]libro", u"il libro"},
        {4, u"[il] [pm]libri", u"i libri"},
        {4, u"[il] [pf]case", u"le case"},
        {4, u"[il] [m]gnomo", u"lo gnomo"},
        {4, u"[il] [m]psicologo", u"lo psicologo"},
        {4, u"[il] [m]zaino", u"lo zaino"},
        {4, u"[il] [m]ieri", u"lo ieri"},
        {4, u"[il] [m]hotel", u"l'hotel"},
        {4, u"[un] [f]amica", u"un'amica"},
        {4, u"[un] [m]studente", u"uno studente"},
        {4, u"[un] [f]casa", u"una casa"},
        {4, u"[un] [pm]libri", u"dei libri"},
        {4, u"[un] [pm]amici", u"degli amici"},
        {4, u"[un] [proper][m]Marco", u"il Marco"},
        {4, u"[un] [u]acqua", u"acqua"},
        {4, u"finale [un]", u"finale "},
        {4, u"2[plur] Libro[i]", u"2 Libri"},
        {4, u"2[plur] amica[hi] casa[e] uovo[a] gatto[_]", u"2 amichi case uova gatt"},
        {4, u"1[sing] Libro[i]", u"1 Libro"},
    });
}

// Without a marker [el] stays masculine singular. Endings are appended here rather than replacing
// a letter, so flor[es] gives flores.
TEST_F(TextFixupLangTest, SpanishArticlesAndEndings) {
    Check({
        {5, u"[el] [pf]casas", u"las casas"},
        {5, u"[el] [f]casa", u"la casa"},
        {5, u"[el] [pm]perros", u"los perros"},
        {5, u"[el] perro", u"el perro"},
        {5, u"[un] [u]agua", u"agua"},
        {5, u"[un] [pf]casas", u"unas casas"},
        {5, u"[un] [f]casa", u"una casa"},
        {5, u"[un] [m]perro", u"un perro"},
        {5, u"[un] 2[plur] [m]perros", u"unos 2 perros"},
        {5, u"[un] [proper][f]Ana", u"la Ana"},
        {5, u"2[plur] perro[s] y flor[es]", u"2 perros y flores"},
    });
}

// A final consonant selects the first form and a final vowel the second. Digits count as they are
// read in Korean: 3 ends in a consonant and takes 을, 2 ends in a vowel and takes 가. After a Latin
// letter, or with nothing before the tag, both forms are written.
TEST_F(TextFixupLangTest, KoreanParticlesFollowTheLastSyllable) {
    Check({
        {1, u"책[을를]", u"책을"},
        {1, u"사과[을를]", u"사과를"},
        {1, u"3[을를]", u"3을"},
        {1, u"2[이가]", u"2가"},
        {1, u"A[을를]", u"A을(를)"},
        {1, u"[은는] 시작", u"은(는) 시작"},
        {1, u"책[이가] 책[은는] 책[과와] 책[으로로]", u"책이 책은 책과 책으로"},
        {1, u"사과[이가] 사과[은는] 사과[과와] 사과[으로로]", u"사과가 사과는 사과와 사과로"},
        {1, u"A[으로로]", u"A(으)로"},
    });
}

}  // namespace

}  // namespace TextFixupLangTestLocal
