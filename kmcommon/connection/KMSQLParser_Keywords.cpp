// The reserved words of the SQL dialects: the words that cannot stand unquoted as the name of
// a table or column. Quoting helpers ask whether a name must be quoted, and the statement
// analysis skips them where it looks for table names.
#include "KMSQLParser.h"

#include <QSet>

namespace {

// Answers whether a word is a keyword in the SQL dialect of a given database driver. IsSQLKeyword,
// the entry point, checks and lowercases the word, DialectOf turns the driver into a dialect, and
// DialectWords returns the set in which the word is looked up. The sets are built by WordSet from
// the space-separated lists below, on the first lookup that gets that far, and are shared by later
// calls. The enumerators serve as indexes into the array of sets, so their order and that of the
// array must stay the same.
enum TSQLDialect { sdStandard, sdInterbase6, sdPostgres, sdIngres, sdOracle, sdMSSQL, sdMySQL, sdSybase };

// SQL:2016 with the reserved words of SQL-92 that later editions dropped.
const char* const StandardWords =
    "abs absolute acos action add all allocate alter and any are array array_agg "
    "array_max_cardinality as asc asensitive asin assertion asymmetric at atan atomic "
    "authorization avg begin begin_frame begin_partition between bigint binary bit bit_length "
    "blob boolean both by call called cardinality cascade cascaded case cast catalog ceil "
    "ceiling char char_length character character_length check classifier clob close coalesce "
    "collate collation collect column commit condition connect connection constraint "
    "constraints contains continue convert corr corresponding cos cosh count covar_pop "
    "covar_samp create cross cube cume_dist current current_catalog current_date "
    "current_default_transform_group current_path current_role current_row current_schema "
    "current_time current_timestamp current_transform_group_for_type current_user cursor cycle "
    "date day deallocate dec decfloat decimal declare default deferrable deferred define delete "
    "dense_rank deref desc describe descriptor deterministic diagnostics disconnect distinct "
    "domain double drop dynamic each element else empty end end_frame end_partition end-exec "
    "equals escape every except exception exec execute exists exp external extract false fetch "
    "filter first first_value float floor for foreign found frame_row free from full function "
    "fusion get global go goto grant group grouping groups having hold hour identity immediate "
    "in indicator initial initially inner inout input insensitive insert int integer intersect "
    "intersection interval into is isolation join json_array json_arrayagg json_exists "
    "json_object json_objectagg json_query json_table json_table_primitive json_value key lag "
    "language large last last_value lateral lead leading left level like like_regex listagg ln "
    "local localtime localtimestamp log log10 lower match match_number match_recognize matches "
    "max measures member merge method min minute mod modifies module month multiset names "
    "national natural nchar nclob new next no none normalize not nth_value ntile null nullif "
    "numeric occurrences_regex octet_length of offset old omit on one only open option or order "
    "out outer output over overlaps overlay pad parameter partial partition pattern per percent "
    "percent_rank percentile_cont percentile_disc period portion position position_regex power "
    "precedes precision prepare preserve primary prior privileges procedure public range rank "
    "read reads real recursive ref references referencing regr_avgx regr_avgy regr_count "
    "regr_intercept regr_r2 regr_slope regr_sxx regr_sxy regr_syy relative release restrict "
    "result return returns revoke right rollback rollup row row_number rows running savepoint "
    "schema scope scroll search second section seek select sensitive session session_user set "
    "similar sin sinh size skip smallint some space specific specifictype sql sqlcode sqlerror "
    "sqlexception sqlstate sqlwarning sqrt start static stddev_pop stddev_samp submultiset "
    "subset substring substring_regex succeeds sum symmetric system system_time system_user "
    "table tablesample tan tanh temporary then time timestamp timezone_hour timezone_minute to "
    "trailing transaction translate translate_regex translation treat trigger trim trim_array "
    "true truncate uescape union unique unknown unnest update upper usage user using value "
    "values value_of var_pop var_samp varbinary varchar varying versioning view when whenever "
    "where width_bucket window with within without work write year zone";

// InterBase 6 keywords, the isql commands among them.
const char* const Interbase6Words =
    "action active add admin after all alter and any as asc ascending at auto autoddl avg based "
    "base_name before begin between blob blobedit buffer by cache cascade cast char character "
    "character_length char_length check check_point_len check_point_length close collate "
    "collation column commit committed compiletime computed conditional connect constraint "
    "containing continue count create cstring current current_date current_time "
    "current_timestamp cursor database date day db_key debug dec decimal declare default delete "
    "desc descending describe descriptor disconnect display distinct do domain double drop echo "
    "edit else end entry_point escape event exception execute exists exit extern external "
    "extract fetch file filter float for foreign found free_it from full function gdscode "
    "generator gen_id global goto grant group group_commit_wait group_commit_wait_time having "
    "help hour if immediate in inactive index indicator init inner input input_type insert int "
    "integer into is isolation isql join key lc_messages lc_type left length lev level like "
    "logfile log_buffer_size log_buf_size long manual max maximum maximum_segment max_segment "
    "merge message min minimum minute module_name month names national natural nchar no noauto "
    "not null numeric num_log_buffers num_log_buffs octet_length of on only open option or "
    "order outer output output_type overflow page pagelength pages page_size parameter password "
    "plan position post_event precision prepare primary privileges procedure protected public "
    "quit raw_partitions rdb$db_key read real record_version references release reserv "
    "reserving restrict retain return returning_values returns revoke right role rollback "
    "runtime schema second segment select set shadow shared shell show singular size smallint "
    "snapshot some sort sqlcode sqlerror sqlwarning stability starting starts statement static "
    "statistics sub_type sum suspend table terminator then time timestamp to transaction "
    "translate translation trigger trim type uncommitted union unique update upper user using "
    "value values varchar variable varying version view wait wait_time weekday when whenever "
    "where while with work write year yearday";

// PostgreSQL: the reserved words, those that may only name functions or types, and those that
// cannot name functions or types.
const char* const PostgresWords =
    "all analyse analyze and any array as asc asymmetric both case cast check collate column "
    "constraint create current_catalog current_date current_role current_time current_timestamp "
    "current_user default deferrable desc distinct do else end except false fetch for foreign "
    "from grant group having in initially intersect into lateral leading limit localtime "
    "localtimestamp not null offset on only or order placing primary references returning "
    "select session_user some symmetric table then to trailing true union unique user using "
    "variadic when where window with "
    "authorization binary collation concurrently cross current_schema freeze full ilike inner "
    "is isnull join left like natural notnull outer overlaps right similar tablesample verbose "
    "between bigint bit boolean char character coalesce dec decimal exists extract float "
    "greatest grouping inout int integer interval least national nchar none normalize nullif "
    "numeric out overlay position precision real row setof smallint substring time timestamp "
    "treat trim values varchar xmlattributes xmlconcat xmlelement xmlexists xmlforest "
    "xmlnamespaces xmlparse xmlpi xmlroot xmlserialize xmltable";

// The format is the same in each list: lower case ASCII with a space between words. The compiler
// joins the adjacent literals with nothing in between, so each line except the last must end in a
// space. Without the one after "avg" here, the set would hold "avgbefore", and neither "avg" nor
// "before" would be found. A capital letter in an entry would make it unreachable, because the
// lookup lowercases the word but not the list. Alphabetical order only helps the reader; the
// lookup does not depend on it.
const char* const IngresWords =
    "abort activate add addform after all alter and any array as asc at authorization avg "
    "before begin between breakdisplay by byref cache call callframe callproc cascade case cast "
    "check clear clearrow close coalesce collate column command comment commit connect "
    "constraint continue copy copy_from copy_into count create current current_date "
    "current_time current_timestamp current_user currval cursor cycle datahandler declare "
    "default define delete deleterow desc describe descriptor destroy direct disable disconnect "
    "display distinct distribute do down drop else elseif enable end end-exec endcase "
    "endforloop endif endloop endretrieve endselect endwhile escape except exclude excluding "
    "execute exists exit fetch field finalize first for foreign formdata forminit forms from "
    "full get getform getoper getrow global goto grant granted group having help help_forms "
    "help_frs helpfile identified if iimessage iiprintf iiprompt iistatement immediate import "
    "in include increment index indicator ingres inittable inner inquire_forms inquire_frs "
    "inquire_ingres inquire_sql insert insertrow integrity intersect into is join key last "
    "leave left level like loadtable local max message min minus mode modify module move "
    "natural next nextval noecho not notrim null nullif of off on only open option or order "
    "out outer param permit prepare preserve primary print printscreen privileges procedure "
    "prompt public purgetable putform putoper putrow qualification raise range rawpct read "
    "redisplay references referencing register relocate remove rename repeat repeated replace "
    "replicate restrict result resume retrieve return revoke right role rollback row rows run "
    "save savepoint schema screen scroll scrolldown scrollup section select session "
    "session_user set set_4gl set_forms set_frs set_ingres set_sql sleep some sort sql stop "
    "submenu substring sum system system_maintained system_user table temporary then to type "
    "uncommitted union unique unloadtable until up update user using validate validrow values "
    "view when whenever where while with work write";

// A much shorter list than the others. It holds words peculiar to this dialect, such as "rownum",
// "sysdate" and "varchar2", but not "join", "case" or "when", for which the lookup with ddORA
// answers false. A true result therefore means that the word is in this list, and a false one does
// not prove that the word has no role in a statement.
const char* const OracleWords =
    "access add all alter and any as asc audit between by char check cluster column "
    "column_value comment compress connect create current date decimal default delete desc "
    "distinct drop else exclusive exists file float for from grant group having identified "
    "immediate in increment index initial insert integer intersect into is level like lock "
    "long maxextents minus mlslabel mode modify nested_table_id noaudit nocompress not nowait "
    "null number of offline on online option or order pctfree prior privileges public raw "
    "rename resource revoke row rowid rownum rows select session set share size smallint start "
    "successful synonym sysdate table then to trigger uid union unique update user validate "
    "values varchar varchar2 view whenever where with";

// Shares much with the Sybase list, for example "holdlock", "raiserror" and "waitfor", but the two
// are kept apart because each has words the other lacks. "top", "pivot" and "merge" are found only
// here, while "readpast" and "noholdlock" are only in the Sybase list. A word added to one is not
// seen by the other.
const char* const MSSQLWords =
    "add all alter and any as asc authorization backup begin between break browse bulk by "
    "cascade case check checkpoint close clustered coalesce collate column commit compute "
    "constraint contains containstable continue convert create cross current current_date "
    "current_time current_timestamp current_user cursor database dbcc deallocate declare "
    "default delete deny desc disk distinct distributed double drop dump else end errlvl escape "
    "except exec execute exists exit external fetch file fillfactor for foreign freetext "
    "freetexttable from full function goto grant group having holdlock identity "
    "identity_insert identitycol if in index inner insert intersect into is join key kill left "
    "like lineno load merge national nocheck nonclustered not null nullif of off offsets on "
    "open opendatasource openquery openrowset openxml option or order outer over percent pivot "
    "plan precision primary print proc procedure public raiserror read readtext reconfigure "
    "references replication restore restrict return revert revoke right rollback rowcount "
    "rowguidcol rule save schema securityaudit select semantickeyphrasetable "
    "semanticsimilaritydetailstable semanticsimilaritytable session_user set setuser shutdown "
    "some statistics system_user table tablesample textsize then to top tran transaction "
    "trigger truncate try_convert tsequal union unique unpivot update updatetext use user "
    "values varying view waitfor when where while with within writetext";

// MySQL and MariaDB together: a connection of this kind may reach either.
const char* const MySQLWords =
    "accessible add all alter analyze and as asc asensitive before between bigint binary "
    "blob both by call cascade case change char character check collate column condition "
    "constraint continue convert create cross cube cume_dist current_date current_role "
    "current_time current_timestamp current_user cursor database databases day_hour "
    "day_microsecond day_minute day_second dec decimal declare default delayed delete "
    "delete_domain_id dense_rank desc describe deterministic distinct distinctrow div "
    "do_domain_ids double drop dual each else elseif empty enclosed escaped except exists "
    "exit explain false fetch first_value float float4 float8 for force foreign from "
    "fulltext function generated get grant group grouping groups having high_priority "
    "hour_microsecond hour_minute hour_second if ignore ignore_domain_ids in index infile "
    "inner inout insensitive insert int int1 int2 int3 int4 int8 integer intersect interval "
    "into io_after_gtids io_before_gtids is iterate join json_table key keys kill lag "
    "last_value lateral lead leading leave left like limit linear lines load localtime "
    "localtimestamp lock long longblob longtext loop low_priority master_bind "
    "master_demote_to_replica master_demote_to_slave master_ssl_verify_server_cert match "
    "maxvalue mediumblob mediumint mediumtext middleint minute_microsecond minute_second mod "
    "modifies natural no_write_to_binlog not nth_value ntile null numeric of offset on "
    "optimize optimizer_costs option optionally or order out outer outfile over "
    "page_checksum parse_vcol_expr partition percent_rank portion precision primary "
    "procedure purge range rank read read_write reads real recursive ref_system_id "
    "references regexp release rename repeat replace require resignal restrict return "
    "returning revoke right rlike row row_number rows schema schemas second_microsecond "
    "select sensitive separator set show signal smallint spatial specific sql sql_big_result "
    "sql_calc_found_rows sql_small_result sqlexception sqlstate sqlwarning ssl starting "
    "stats_auto_recalc stats_persistent stats_sample_pages stored straight_join system table "
    "terminated then tinyblob tinyint tinytext to trailing trigger true undo union unique "
    "unlock unsigned update usage use using utc_date utc_time utc_timestamp values varbinary "
    "varchar varcharacter varying virtual when where while window with write xor year_month "
    "zerofill";

// Last of the lists, and the last entry of the array in DialectWords. A further dialect needs four
// things together: an enumerator, a list, an array entry at the same position and a case in
// DialectOf.
const char* const SybaseWords =
    "add all alter and any arith_overflow as asc at authorization avg begin between break "
    "browse bulk by cascade case char_convert check checkpoint close clustered coalesce commit "
    "compute confirm connect constraint continue controlrow convert count count_big create "
    "current cursor database dbcc deallocate declare decrypt default delete desc deterministic "
    "disk distinct drop dual_control dummy dump else encrypt end endtran errlvl errordata "
    "errorexit escape except exclusive exec execute exists exit exp_row_size external fetch "
    "fillfactor for foreign from func goto grant group having holdlock identity identity_gap "
    "identity_insert identity_start if in index inout insensitive insert install intersect into "
    "is isolation jar join key kill level like lineno load lock materialized max "
    "max_rows_per_page min mirror mirrorexit modify national new noholdlock nonclustered "
    "nonscrollable non_sensitive not null nullif numeric_truncation of off offsets on once "
    "online only open option or order out output over partition perm permanent plan prepare "
    "primary print privileges proc procedure processexit proxy_table public quiesce raiserror "
    "read readpast readtext reconfigure references remove reorg replace replication "
    "reservepagegap return returns revoke role rollback rowcount rows rule save schema scroll "
    "scrollable select semi_sensitive set setuser shared shutdown some statistics stringsize "
    "stripe sum syb_identity syb_restree syb_terminate table temp temporary textsize to tran "
    "transaction trigger truncate tsequal union unique unpartition update use user user_option "
    "using values varying view waitfor when where while with work writetext xmlextract "
    "xmlparse xmltest xmlvalidate";

// Turns one list into a hash set, so that a lookup takes about the same time however long the list
// is. The set holds its own QString copies of the words and keeps no pointer into the literal. A
// word that occurs twice in a list is stored once, so repeats do no harm.
QSet<QString> WordSet(const char* Words)
{
    // Only the space character separates words, so "end-exec" and "rdb$db_key" each stay one
    // entry. SkipEmptyParts lets a doubled or trailing space pass; without it the empty string
    // would become a member of the set.
    const QStringList List = QString::fromLatin1(Words).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The range constructor needs both iterators to come from the same list. As List is const,
    // begin and end give const iterators and do not detach the shared data.
    return QSet<QString>(List.begin(), List.end());
}

// Gives the set of one dialect by reference, so no lookup copies a set. The reference stays valid
// until the static array is destroyed at program exit, and the set is const because all callers
// share it.
const QSet<QString>& DialectWords(TSQLDialect Dialect)
{
    // Built once, when control first passes here, and the language guarantees that threads
    // arriving at the same time wait for the one that builds it. That first call pays for all
    // eight sets, not just the one asked for. The entries must follow the order of TSQLDialect:
    // sdMSSQL has the value 5, and the sixth entry is the set made from MSSQLWords. Swapping two
    // entries would still compile but give each of the two dialects the words of the other.
    static const QSet<QString> Sets[] = {
        WordSet(StandardWords), WordSet(Interbase6Words), WordSet(PostgresWords),
        WordSet(IngresWords),   WordSet(OracleWords),     WordSet(MSSQLWords),
        WordSet(MySQLWords),    WordSet(SybaseWords),
    };
    // There is no range check, so the argument must be an enumerator that has an entry above.
    // DialectOf returns nothing else.
    return Sets[Dialect];
}

// Maps the driver of a connection to the list that applies to it. TDBDrv values are not used as
// indexes directly, so the driver enumeration can be reordered or extended without touching the
// array of sets.
TSQLDialect DialectOf(TDBDrv Drv)
{
    switch (Drv) {
    case ddIB: return sdInterbase6;
    case ddPGSQL: return sdPostgres;
    case ddIngres: return sdIngres;
    case ddORA: return sdOracle;
    case ddMSSQL: return sdMSSQL;
    // MySQL and MariaDB share this one driver value, so the lookup cannot tell them apart and uses
    // their combined list. "rank", for instance, counts as a keyword whichever of the two servers
    // is connected.
    case ddMYSQL: return sdMySQL;
    case ddSYBASE: return sdSybase;
    // A driver without a case of its own is judged by the standard list, which is also what a
    // newly added driver gets until it has a case here. The compiler is unlikely to point out the
    // omission, because the default covers it.
    default: return sdStandard;
    }
}

} // namespace

// Matches the whole word regardless of ASCII case, and the answer depends on the driver: "USER"
// gives true for ddPGSQL and false for ddMYSQL, whose list has no "user", while "limit" is found
// for both of these but not for ddORA. The word must come without quotes or surrounding spaces,
// since nothing is trimmed: "select" inside quotation marks is not found. A dotted name or a
// phrase of several words is not taken apart either.
bool IsSQLKeyword(const QString& Word, TDBDrv Drv)
{
    // A shortcut that does not change the answer. The longest entry in the lists,
    // "current_transform_group_for_type", has 32 characters, so a text of more than 40 cannot
    // match and is turned away before it is copied and scanned. Should a list ever gain an entry
    // longer than 40, this bound has to grow with it, or that entry would never be found.
    if (Word.isEmpty() || Word.size() > 40)
        return false;
    // The copy shares its data with Word until the loop below asks for writable characters. It
    // then detaches, so the caller's string keeps its case.
    QString Lower = Word;
    for (QChar& C : Lower) {
        const char16_t U = C.unicode();
        // The lists are pure ASCII, so one character outside that range already settles the
        // answer. Leaving here also keeps Unicode case rules out of the comparison: under them the
        // Kelvin sign, U+212A, lowercases to a plain "k", and a name written with it could pass
        // for "key".
        if (U > 127)
            return false;
        // In ASCII a capital and its small letter are 32 apart: "S" is 83 and becomes 115, "s".
        // Digits, underscore, "$" and "-" fall outside the range and stay as they are, so
        // "RDB$DB_KEY" becomes "rdb$db_key" and is found for ddIB.
        if (U >= 'A' && U <= 'Z')
            C = QChar(U + 32);
    }
    // The dialect is resolved only here, so words refused above never cause the sets to be built.
    return DialectWords(DialectOf(Drv)).contains(Lower);
}
