// A C++ program that does nothing, linked as the programs are: what starting
// and ending a process costs here, the part of a run no program can save.
int main()
{
    return 0;
}
